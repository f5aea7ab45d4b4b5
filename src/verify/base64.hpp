// Standard Base64 (RFC 4648 alphabet with "+" and "/"). The decoder is strict:
// the length must be a multiple of 4, "=" padding is required, only at the end,
// the unused bits of the last symbol must be zero, and nothing else (no white
// space, no URL-safe letters) is accepted. Pure, thread-safe.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tesmarind {

std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text);
std::string encodeBase64(std::span<const std::uint8_t> bytes);

}  // namespace tesmarind
