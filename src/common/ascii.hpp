// ASCII-only character helpers, for text whose rules are ASCII on purpose
// (URL syntax, file names, hex digits, names compared case-insensitively).
// Unlike std::tolower they do not follow the C locale, under which a Turkish
// one would fold 'I' to a dotless i. Pure, thread-safe.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tesmarind {

constexpr bool isAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool isAsciiAlpha(char c) { return isAsciiUpper(c) || (c >= 'a' && c <= 'z'); }
constexpr bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// A-Z to a-z; every other byte unchanged.
constexpr char asciiLower(char c) { return isAsciiUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
inline std::string asciiLowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = asciiLower(c);
  return out;
}

constexpr bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  return true;
}

constexpr bool endsWithIgnoringAsciiCase(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && equalsIgnoringAsciiCase(text.substr(text.size() - tail.size()), tail);
}

// The value of a hex digit (0-9, a-f, A-F), or -1 for any other byte.
constexpr int hexDigitValue(char c) {
  if (isAsciiDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The hex digit of the low four bits of `value`.
constexpr char hexDigit(unsigned value, bool upperCase = false) {
  return (upperCase ? "0123456789ABCDEF" : "0123456789abcdef")[value & 0xF];
}

}  // namespace tesmarind
