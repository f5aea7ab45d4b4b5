/*
 * Turns bytes into padded Base64 text, three bytes to four symbols; empty input gives empty text.
 */
#include "verify/base64.hpp"

namespace tesmarind {
namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string encodeBase64(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t n = bytes.size() - at < 3 ? bytes.size() - at : 3;
    // The first byte is highest and missing bytes stay zero: 0x4D alone gives 0x4D0000, symbols 19
    // and 16, so "TQ==".
    std::uint32_t group = std::uint32_t{bytes[at]} << 16;
    if (n > 1) group |= std::uint32_t{bytes[at + 1]} << 8;
    if (n > 2) group |= bytes[at + 2];
    out += alphabet[group >> 18 & 63];
    out += alphabet[group >> 12 & 63];
    out += n > 1 ? alphabet[group >> 6 & 63] : '=';
    out += n > 2 ? alphabet[group & 63] : '=';
  }
  return out;
}

}  // namespace tesmarind
