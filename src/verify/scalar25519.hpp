// Integers modulo the group order L = 2^252 + 27742317777372353535851937790883648493,
// as 32-byte little-endian strings, for the Ed25519 check. Pure, thread-safe.
#pragma once
#include <array>
#include <cstdint>
#include <span>

namespace tesmarind::curve {

// Whether s < L (the signature's S must be fully reduced).
bool scalarIsReduced(std::span<const std::uint8_t, 32> s);

// A 512-bit little-endian number (a SHA-512 digest) modulo L.
std::array<std::uint8_t, 32> scalarReduce(std::span<const std::uint8_t, 64> wide);

// The width-w non-adjacent form of s < 2^253: digits[i] is 0 or odd with
// |digits[i]| < 2^(w-1), and s = sum digits[i] * 2^i. 2 <= width <= 8.
std::array<std::int8_t, 256> scalarNaf(std::span<const std::uint8_t, 32> s, int width);

}  // namespace tesmarind::curve
