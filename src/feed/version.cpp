/*
 * Parses a version text into three numbers; validity and ordering both rest on that parse, so they
 * agree on what counts as a version.
 */
#include "feed/version.hpp"

namespace tesmarind {

std::optional<std::array<std::uint32_t, 3>> versionTriple(std::string_view text) {
  std::array<std::uint32_t, 3> triple{};
  for (std::size_t part = 0; part < 3; ++part) {
    const auto dot = text.find('.');
    const bool last = part == 2;
    if (last != (dot == std::string_view::npos)) return std::nullopt;  // exactly three parts
    const std::string_view digits = text.substr(0, dot);
    // Six digits keep the value at 999999 or less, so it cannot overflow; "0" passes, "01" does
    // not.
    if (digits.empty() || digits.size() > 6 || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    triple[part] = value;
    if (!last) text.remove_prefix(dot + 1);
  }
  return triple;
}

bool isValidVersion(std::string_view text) { return versionTriple(text).has_value(); }

std::strong_ordering compareVersions(std::string_view a, std::string_view b) {
  const auto ta = versionTriple(a);
  const auto tb = versionTriple(b);
  if (ta && tb) return *ta <=> *tb;
  // false orders below true.
  return ta.has_value() <=> tb.has_value();
}

}  // namespace tesmarind
