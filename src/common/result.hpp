// Result conventions. Failures are values: an operation returns
// std::expected<T, E> with a small error enum or variant of its own, whose text
// form is what the user (or the page) sees. No exception leaves a module.
#pragma once
#include <expected>
#include <string>

namespace tesmarind {

template <class T, class E>
using Result = std::expected<T, E>;

// The debug form of an error variant that carries a text: Name("text").
inline std::string debugForm(std::string_view name, std::string_view text) {
  std::string out(name);
  out += "(\"";
  out += text;
  out += "\")";
  return out;
}

}  // namespace tesmarind
