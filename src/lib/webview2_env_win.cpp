/*
 * Copies the matching names out of a snapshot of the process environment, frees the snapshot, then
 * deletes the variables one by one up to the first refusal.
 */
#include "lib/webview2_env_win.hpp"

#include <windows.h>

#include "common/system_error.hpp"
#include "common/wide_win.hpp"
#include "lib/webview2_env.hpp"

namespace tesmarind {
namespace {

std::u16string_view wholeBlock(const wchar_t* block) {
  // The block ends with an empty entry: two NULs in a row.
  const wchar_t* p = block;
  while (p[0] != L'\0' || p[1] != L'\0') ++p;
  // The + 2 keeps both closing NULs: "A=1\0\0" stops at p - block = 3 and gives 5 characters.
  return {reinterpret_cast<const char16_t*>(block), static_cast<std::size_t>(p - block) + 2};
}

}  // namespace

std::expected<void, std::string> removeWebView2Variables() {
  std::vector<std::u16string> names;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    // An empty block may hold a single NUL, so the search for two could run past its end.
    names = webView2VariableNames(block[0] == L'\0' ? std::u16string_view() : wholeBlock(block));
    FreeEnvironmentStringsW(block);
  }
  for (const auto& name : names) {
    const std::wstring wide(name.begin(), name.end());
    if (!SetEnvironmentVariableW(wide.c_str(), nullptr))
      return std::unexpected("cannot remove environment variable " + utf8FromUtf16(name) + ": " +
                             systemErrorText(GetLastError()));
  }
  return {};
}

}  // namespace tesmarind
