/*
 * Holds the option values as plain members and exposes them through COM getters and setters. Text
 * passes through two helpers: going out it becomes a task-memory copy that the caller owns, coming
 * in it is copied into the member. A getter therefore never hands out a pointer into this object.
 */
#include "lib/environment_options_win.hpp"

#include <cwchar>

namespace tesmarind {
namespace {

// The runtime frees what a getter hands out with CoTaskMemFree.
HRESULT copyOut(const std::wstring& text, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  // Room for the closing null is included: two characters need (2 + 1) * 2 = 6 bytes.
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (*out == nullptr) return E_OUTOFMEMORY;
  // Copies size + 1 characters so that the null goes along.
  std::wmemcpy(*out, text.c_str(), text.size() + 1);
  return S_OK;
}

HRESULT copyIn(LPCWSTR value, std::wstring& into) {
  // A wstring cannot be built from a null pointer, so null is stored as empty text.
  into = value != nullptr ? value : L"";
  return S_OK;
}

}  // namespace

EnvironmentOptions::EnvironmentOptions(std::wstring arguments, std::wstring targetVersion)
    : arguments_(std::move(arguments)), targetVersion_(std::move(targetVersion)) {}

HRESULT EnvironmentOptions::get_AdditionalBrowserArguments(LPWSTR* value) { return copyOut(arguments_, value); }
HRESULT EnvironmentOptions::put_AdditionalBrowserArguments(LPCWSTR value) { return copyIn(value, arguments_); }
HRESULT EnvironmentOptions::get_Language(LPWSTR* value) { return copyOut(language_, value); }
HRESULT EnvironmentOptions::put_Language(LPCWSTR value) { return copyIn(value, language_); }
HRESULT EnvironmentOptions::get_TargetCompatibleBrowserVersion(LPWSTR* value) { return copyOut(targetVersion_, value); }
HRESULT EnvironmentOptions::put_TargetCompatibleBrowserVersion(LPCWSTR value) { return copyIn(value, targetVersion_); }
HRESULT EnvironmentOptions::get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) {
  if (allow == nullptr) return E_POINTER;
  *allow = singleSignOn_;
  return S_OK;
}
HRESULT EnvironmentOptions::put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) {
  singleSignOn_ = allow;
  return S_OK;
}

}  // namespace tesmarind
