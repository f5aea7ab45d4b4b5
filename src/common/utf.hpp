// UTF-8 <-> UTF-16 conversion. The program is UTF-8 inside; UTF-16 exists only at
// the Win32 boundary, and every conversion goes through these two functions.
// Invalid input never fails: unpaired surrogates and malformed UTF-8 become U+FFFD.
// Thread-safe (pure).
#pragma once
#include <string>
#include <string_view>

namespace tesmarind {

std::string utf8FromUtf16(std::u16string_view text);
std::u16string utf16FromUtf8(std::string_view text);

// Whether text is well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);

}  // namespace tesmarind
