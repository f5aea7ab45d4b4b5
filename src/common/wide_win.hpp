// The Win32 side of the UTF-8/UTF-16 boundary: std::wstring is UTF-16 on
// Windows, so these only retype the result of the one conversion helper.
#pragma once
#include <string>
#include <string_view>

#include "common/utf.hpp"

namespace tesmarind {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

inline std::wstring toWide(std::string_view text) {
  const std::u16string u = utf16FromUtf8(text);
  return {u.begin(), u.end()};
}

inline std::string fromWide(std::wstring_view text) {
  return utf8FromUtf16({reinterpret_cast<const char16_t*>(text.data()), text.size()});
}

}  // namespace tesmarind
