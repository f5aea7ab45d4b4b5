// Small text helpers shared by every module. Pure, thread-safe.
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

namespace tesmarind {

// Trims Unicode White_Space code points (ASCII blanks, NEL, NBSP, the
// U+2000 block, line/paragraph separators, U+3000 ...) from both ends of UTF-8 text.
std::string_view trimUnicodeSpace(std::string_view text);
std::string_view trimUnicodeSpaceStart(std::string_view text);
std::string_view trimUnicodeSpaceEnd(std::string_view text);

// Fills each "{}" of an English template with the next argument, in order.
std::string fillTemplate(std::string_view templ, std::initializer_list<std::string_view> args);

}  // namespace tesmarind
