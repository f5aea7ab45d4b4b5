// Result conventions. Failures are values: an operation returns
// std::expected<T, E> with a small error enum or variant of its own, whose text
// form is what the user (or the page) sees. No exception leaves a module.
#pragma once
#include <expected>
#include <string>
#include <string_view>

#include "common/ascii.hpp"

namespace tesmarind {

template <class T, class E>
using Result = std::expected<T, E>;

// The text as a quoted debug string: in double quotes, with a double quote, a
// backslash and control characters escaped by a backslash (\n, \r, \t, \0,
// others as \u{1b}), so a system message cannot break the detail line apart.
inline std::string quotedDebug(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (u < 0x20 || u == 0x7f) {
          out += "\\u{";
          if (u >= 0x10) out += hexDigit(u >> 4);
          out += hexDigit(u);
          out += '}';
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

// The debug form of an error variant that carries a text: Name("text").
inline std::string debugForm(std::string_view name, std::string_view text) {
  return std::string(name) + "(" + quotedDebug(text) + ")";
}

}  // namespace tesmarind
