#include "lib/page_message_scan.hpp"

#include <algorithm>
#include <limits>

namespace tesmarind {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The string starting at text[at] (a quote): the index after its closing
// quote, or npos when it does not close. `isId` tells whether it decodes to
// exactly "id" (the parser decodes "\u0069d" to that too).
std::size_t endOfString(std::string_view text, std::size_t at, bool& isId) {
  constexpr std::string_view id = "id";
  std::size_t decoded = 0;  // characters that matched "id" so far
  bool matches = true;
  auto take = [&](unsigned c) {
    matches = matches && decoded < id.size() && c == static_cast<unsigned char>(id[decoded]);
    ++decoded;
  };
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      isId = matches && decoded == id.size();
      return i + 1;
    }
    if (c != '\\') {
      take(static_cast<unsigned char>(c));
      continue;
    }
    if (++i >= text.size()) break;
    if (text[i] != 'u') {
      take(static_cast<unsigned char>(text[i]));  // never 'i' or 'd' for a valid escape
      continue;
    }
    unsigned code = 0;
    for (int k = 0; k < 4; ++k) {
      const int h = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
      if (h < 0) return std::string_view::npos;
      code = code * 16 + static_cast<unsigned>(h);
      ++i;
    }
    take(code);
  }
  return std::string_view::npos;
}

// An unsigned integer token as the parser reads one: "0" or digits without a
// leading zero, within 64 bits.
std::optional<std::uint64_t> unsignedToken(std::string_view token) {
  if (token.empty() || (token.size() > 1 && token[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : token) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

bool isTokenChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '+' || c == '.';
}

}  // namespace

MessageScan scanPageMessage(std::string_view text) {
  MessageScan scan;
  std::size_t depth = 0;
  bool topIsObject = false;
  bool ended = false;      // the top-level value has closed
  bool broken = false;     // the brackets do not balance, or text follows the end
  bool atKey = false;      // inside the top object, the next string is a key
  bool valueIsId = false;  // the top member being read is "id"
  int ids = 0;
  std::optional<std::uint64_t> id;

  // A top-level member's value begins; an "id" member counts whatever it is.
  auto topValue = [&]() -> bool {
    if (depth != 1 || !topIsObject || atKey) return false;
    if (valueIsId) ++ids;
    return valueIsId;
  };

  for (std::size_t i = 0; i < text.size() && !broken;) {
    const char c = text[i];
    if (isSpace(c)) {
      ++i;
      continue;
    }
    if (ended) {
      broken = true;
      break;
    }
    if (c == '"') {
      bool isId = false;
      const std::size_t end = endOfString(text, i, isId);
      if (end == std::string_view::npos) {
        broken = true;
        break;
      }
      if (depth == 1 && topIsObject && atKey) {
        valueIsId = isId;
        atKey = false;
      } else if (topValue()) {
        id.reset();  // a text id is no id
      }
      i = end;
      continue;
    }
    if (c == '{' || c == '[') {
      if (depth == 0) {
        topIsObject = c == '{';
        atKey = topIsObject;
      } else if (topValue()) {
        id.reset();
      }
      ++depth;
      scan.depth = std::max(scan.depth, depth);
      ++i;
      continue;
    }
    if (c == '}' || c == ']') {
      if (depth == 0) {
        broken = true;
        break;
      }
      if (--depth == 0) ended = true;
      ++i;
      continue;
    }
    if (c == ',') {
      if (depth == 1 && topIsObject) atKey = true;
      ++i;
      continue;
    }
    if (c == ':') {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && isTokenChar(text[end])) ++end;
    if (end == i) {
      broken = true;
      break;
    }
    if (topValue()) id = unsignedToken(text.substr(i, end - i));
    if (depth == 0) ended = true;
    i = end;
  }
  if (!broken && ended && topIsObject && ids == 1) scan.id = id;
  return scan;
}

}  // namespace tesmarind
