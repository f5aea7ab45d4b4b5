#include "procs/registry_access_win.hpp"

#include <windows.h>

#include <vector>

#include "common/wide_win.hpp"

namespace tesmarind {
namespace {

// A larger value is not something the launcher's installer or Edge Update writes.
constexpr DWORD maxValueBytes = 65536;
// RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY: strings only, from the 64-bit view.
constexpr DWORD readFlags = 0x10002;
static_assert(readFlags == (RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY));

HKEY hiveOf(InstallScope scope) {
  // HKEY_CURRENT_USER is 0x80000001 and HKEY_LOCAL_MACHINE the next value.
  return reinterpret_cast<HKEY>(reinterpret_cast<ULONG_PTR>(HKEY_CURRENT_USER) + static_cast<ULONG_PTR>(scope));
}

}  // namespace

std::optional<std::string> WinRegistryAccess::readString(InstallScope scope, std::string_view keyPath,
                                                         std::string_view valueName) const {
  const std::wstring key = toWide(keyPath);
  const std::wstring value = toWide(valueName);
  const HKEY hive = hiveOf(scope);

  DWORD size = 0;
  if (RegGetValueW(hive, key.c_str(), value.c_str(), readFlags, nullptr, nullptr, &size) != ERROR_SUCCESS)
    return std::nullopt;
  if (size == 0 || size > maxValueBytes) return std::nullopt;

  std::vector<wchar_t> buffer((size + 1) / 2);
  DWORD got = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  if (RegGetValueW(hive, key.c_str(), value.c_str(), readFlags, nullptr, buffer.data(), &got) != ERROR_SUCCESS)
    return std::nullopt;

  std::wstring_view text(buffer.data(), buffer.size());
  if (const auto nul = text.find(L'\0'); nul != std::wstring_view::npos) text = text.substr(0, nul);
  // A value holding only its terminator is as empty as one of zero bytes.
  if (text.empty()) return std::nullopt;
  return fromWide(text);
}

}  // namespace tesmarind
