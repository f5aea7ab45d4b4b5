// Lower-case hexadecimal text of bytes, and back. Used where digests and keys
// are shown to people (the publisher's tool) and by tests. Pure, thread-safe.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tesmarind {

std::string toHex(std::span<const std::uint8_t> bytes);
// Nothing for an odd length or a character outside 0-9, a-f, A-F.
std::optional<std::vector<std::uint8_t>> fromHex(std::string_view text);

}  // namespace tesmarind
