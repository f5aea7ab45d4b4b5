/*
 * Turns dotted version text into a RuntimeVersion and back. parseRuntimeVersion cuts the trimmed
 * text at its dots and hands each piece to parsePart; one refused piece refuses the whole text.
 */
#include "wv2_window/runtime_version.hpp"

#include <array>
#include <limits>

#include "common/text.hpp"

namespace tesmarind {
namespace {

std::optional<std::uint32_t> parsePart(std::string_view part) {
  if (part.starts_with('+')) part.remove_prefix(1);
  if (part.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the 64-bit value cannot wrap however long the text is:
    // "4294967296" is refused at its last digit.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::string RuntimeVersion::toString() const {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build) + "." +
         std::to_string(patch);
}

std::optional<RuntimeVersion> parseRuntimeVersion(std::string_view text) {
  text = trimUnicodeSpace(text);
  std::array<std::uint32_t, 4> parts{};
  std::size_t count = 0;
  while (true) {
    if (count == parts.size()) return std::nullopt;  // a fifth part
    const auto dot = text.find('.');
    // Without a dot, npos makes substr take the whole rest. "92." leaves an empty second piece,
    // which parsePart refuses.
    const auto value = parsePart(text.substr(0, dot));
    if (!value) return std::nullopt;
    parts[count++] = *value;
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  const RuntimeVersion v{parts[0], parts[1], parts[2], parts[3]};
  if (v == RuntimeVersion{}) return std::nullopt;
  return v;
}

}  // namespace tesmarind
