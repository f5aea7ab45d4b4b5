// The version rule used everywhere in the program: three dot-separated numbers
// of 1 to 6 ASCII digits, without leading zeros ("1.0.12"), ordered
// numerically, major first. Pure, thread-safe.
#pragma once
#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tesmarind {

bool isValidVersion(std::string_view text);

// Nothing for a text that isValidVersion refuses.
std::optional<std::array<std::uint32_t, 3>> versionTriple(std::string_view text);

// Orders two version texts; a text that is not a valid version orders below
// every valid one (two invalid texts are equivalent).
std::strong_ordering compareVersions(std::string_view a, std::string_view b);

}  // namespace tesmarind
