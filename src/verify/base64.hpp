// Standard Base64 (RFC 4648 alphabet with "+" and "/"). The decoder is strict:
// the length must be a multiple of 4, "=" padding is required, only at the end,
// the unused bits of the last symbol must be zero (so each byte string has one
// text), and nothing else (no white space, no URL-safe letters) is accepted.
// The decoder is constexpr so that build settings can be checked while
// compiling. Pure, thread-safe.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tesmarind {

namespace base64_detail {
// 0-63 for a letter of the alphabet, 64 for anything else.
constexpr std::uint8_t symbolValue(char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<std::uint8_t>(c - 'A');
  if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 'a' + 26);
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0' + 52);
  if (c == '+') return 62;
  if (c == '/') return 63;
  return 64;
}
}  // namespace base64_detail

constexpr std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t at = 0; at < text.size(); at += 4) {
    // "=" may only end the last group: "xx==" or "xxx=".
    std::size_t pad = 0;
    if (at + 4 == text.size() && text[at + 3] == '=') pad = text[at + 2] == '=' ? 2 : 1;
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      std::uint8_t v = 0;
      if (i < 4 - pad) {
        v = base64_detail::symbolValue(text[at + i]);
        if (v == 64) return std::nullopt;
      }
      group = group << 6 | v;
    }
    if ((pad == 2 && (group & 0xFFFF) != 0) || (pad == 1 && (group & 0xFF) != 0)) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(group >> 16));
    if (pad < 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
    if (pad < 1) out.push_back(static_cast<std::uint8_t>(group));
  }
  return out;
}

std::string encodeBase64(std::span<const std::uint8_t> bytes);

}  // namespace tesmarind
