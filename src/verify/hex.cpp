/*
 * Converts bytes to pairs of hex digits, high half first, and back again.
 */
#include "verify/hex.hpp"

#include "common/ascii.hpp"

namespace tesmarind {
std::string toHex(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const std::uint8_t b : bytes) {
    out += hexDigit(b >> 4);
    // The whole byte is passed, so hexDigit must use only its low four bits.
    out += hexDigit(b);
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> fromHex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = hexDigitValue(text[i]);
    const int lo = hexDigitValue(text[i + 1]);
    // One bad character discards everything decoded so far; empty text gives an empty vector.
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
  }
  return out;
}

}  // namespace tesmarind
