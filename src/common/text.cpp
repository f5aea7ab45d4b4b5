/*
 * Trims Unicode white space from UTF-8 views and fills "{}" templates. Trimming compares whole
 * encoded characters from one table with an end of the text and cuts off each match until none is
 * left, so valid UTF-8 is not split inside a character. The trimmed results are views into the
 * caller's text, which must outlive them.
 */
#include "common/text.hpp"

#include <array>

namespace tesmarind {
namespace {

// White_Space code points of the Unicode character database, as UTF-8.
constexpr std::array<std::string_view, 25> multiByteSpaces = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
    "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
    "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80", "\t",
    "\n",           "\v",           "\f",           "\r",           " "};

std::size_t spaceAtStart(std::string_view s) {
  for (auto sp : multiByteSpaces)
    if (s.starts_with(sp)) return sp.size();
  return 0;
}

std::size_t spaceAtEnd(std::string_view s) {
  for (auto sp : multiByteSpaces)
    if (s.ends_with(sp)) return sp.size();
  return 0;
}

}  // namespace

std::string_view trimUnicodeSpace(std::string_view text) { return trimUnicodeSpaceEnd(trimUnicodeSpaceStart(text)); }

std::string_view trimUnicodeSpaceStart(std::string_view text) {
  while (auto n = spaceAtStart(text)) text.remove_prefix(n);
  return text;
}

std::string_view trimUnicodeSpaceEnd(std::string_view text) {
  while (auto n = spaceAtEnd(text)) text.remove_suffix(n);
  return text;
}

std::string fillTemplate(std::string_view templ, std::initializer_list<std::string_view> args) {
  std::string out;
  auto next = args.begin();
  for (std::size_t i = 0; i < templ.size(); ++i) {
    // A "{}" with no argument left stays as it is: "{} of {}" with only "3" gives "3 of {}".
    // Inserted text is not scanned again.
    if (templ[i] == '{' && i + 1 < templ.size() && templ[i + 1] == '}' && next != args.end()) {
      out += *next++;
      ++i;
    } else {
      out += templ[i];
    }
  }
  return out;
}

}  // namespace tesmarind
