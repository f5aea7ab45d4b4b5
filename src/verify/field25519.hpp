// Arithmetic modulo p = 2^255 - 19 for the Ed25519 check. An element is five
// 51-bit limbs; every operation leaves its result carried (each limb below
// 2^52), so any result may feed any other operation. Nothing here is constant
// time: it only ever sees public data (keys, signatures, feed bytes).
// Header-only so that the point formulas inline it. Pure, thread-safe.
#pragma once
#include <array>
#include <cstdint>
#include <span>

namespace tesmarind::curve {

__extension__ typedef unsigned __int128 Wide;

struct Fe {
  std::uint64_t v[5];
};

inline constexpr std::uint64_t limbMask = (std::uint64_t{1} << 51) - 1;

inline constexpr Fe feZero{{0, 0, 0, 0, 0}};
inline constexpr Fe feOne{{1, 0, 0, 0, 0}};

constexpr std::uint64_t load64(std::span<const std::uint8_t, 32> s, std::size_t at) {
  std::uint64_t r = 0;
  for (std::size_t i = 0; i < 8; ++i) r |= std::uint64_t{s[at + i]} << (8 * i);
  return r;
}

// Reads 255 bits little-endian; the top bit (the sign of x in a point) is ignored.
constexpr Fe feFromBytes(std::span<const std::uint8_t, 32> s) {
  return Fe{{load64(s, 0) & limbMask, (load64(s, 6) >> 3) & limbMask, (load64(s, 12) >> 6) & limbMask,
             (load64(s, 19) >> 1) & limbMask, (load64(s, 24) >> 12) & limbMask}};
}

constexpr Fe feFromBytes(const std::array<std::uint8_t, 32>& s) { return feFromBytes(std::span(s)); }

inline void feCarry(Fe& h) {
  for (int i = 0; i < 4; ++i) {
    h.v[i + 1] += h.v[i] >> 51;
    h.v[i] &= limbMask;
  }
  const std::uint64_t top = h.v[4] >> 51;
  h.v[4] &= limbMask;
  h.v[0] += 19 * top;  // 2^255 = 19 (mod p)
}

inline Fe feAdd(const Fe& a, const Fe& b) {
  Fe r{{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3], a.v[4] + b.v[4]}};
  feCarry(r);
  return r;
}

// a - b as a + 4p - b, so that no limb goes below zero.
inline Fe feSub(const Fe& a, const Fe& b) {
  constexpr std::uint64_t fourP0 = 4 * ((std::uint64_t{1} << 51) - 19);
  constexpr std::uint64_t fourPi = 4 * ((std::uint64_t{1} << 51) - 1);
  Fe r{{a.v[0] + fourP0 - b.v[0], a.v[1] + fourPi - b.v[1], a.v[2] + fourPi - b.v[2], a.v[3] + fourPi - b.v[3],
        a.v[4] + fourPi - b.v[4]}};
  feCarry(r);
  return r;
}

inline Fe feNeg(const Fe& a) { return feSub(feZero, a); }

// Folds five 102-bit column sums back into carried limbs.
inline Fe feReduceWide(Wide r0, Wide r1, Wide r2, Wide r3, Wide r4) {
  r1 += static_cast<std::uint64_t>(r0 >> 51);
  r2 += static_cast<std::uint64_t>(r1 >> 51);
  r3 += static_cast<std::uint64_t>(r2 >> 51);
  r4 += static_cast<std::uint64_t>(r3 >> 51);
  Fe h{{static_cast<std::uint64_t>(r0) & limbMask, static_cast<std::uint64_t>(r1) & limbMask,
        static_cast<std::uint64_t>(r2) & limbMask, static_cast<std::uint64_t>(r3) & limbMask,
        static_cast<std::uint64_t>(r4) & limbMask}};
  h.v[0] += 19 * static_cast<std::uint64_t>(r4 >> 51);
  h.v[1] += h.v[0] >> 51;
  h.v[0] &= limbMask;
  return h;
}

inline Wide mulw(std::uint64_t a, std::uint64_t b) { return static_cast<Wide>(a) * b; }

inline Fe feMul(const Fe& a, const Fe& b) {
  const std::uint64_t b1 = 19 * b.v[1], b2 = 19 * b.v[2], b3 = 19 * b.v[3], b4 = 19 * b.v[4];
  const auto& x = a.v;
  const auto& y = b.v;
  return feReduceWide(mulw(x[0], y[0]) + mulw(x[1], b4) + mulw(x[2], b3) + mulw(x[3], b2) + mulw(x[4], b1),
                      mulw(x[0], y[1]) + mulw(x[1], y[0]) + mulw(x[2], b4) + mulw(x[3], b3) + mulw(x[4], b2),
                      mulw(x[0], y[2]) + mulw(x[1], y[1]) + mulw(x[2], y[0]) + mulw(x[3], b4) + mulw(x[4], b3),
                      mulw(x[0], y[3]) + mulw(x[1], y[2]) + mulw(x[2], y[1]) + mulw(x[3], y[0]) + mulw(x[4], b4),
                      mulw(x[0], y[4]) + mulw(x[1], y[3]) + mulw(x[2], y[2]) + mulw(x[3], y[1]) + mulw(x[4], y[0]));
}

inline Fe feSquare(const Fe& a) {
  const auto& x = a.v;
  const std::uint64_t d0 = 2 * x[0], d1 = 2 * x[1], d3 = 2 * x[3];
  const std::uint64_t t3 = 19 * x[3], t4 = 19 * x[4];
  return feReduceWide(
      mulw(x[0], x[0]) + mulw(d1, t4) + mulw(2 * x[2], t3), mulw(d0, x[1]) + mulw(2 * x[2], t4) + mulw(x[3], t3),
      mulw(d0, x[2]) + mulw(x[1], x[1]) + mulw(d3, t4), mulw(d0, x[3]) + mulw(d1, x[2]) + mulw(x[4], t4),
      mulw(d0, x[4]) + mulw(d1, x[3]) + mulw(x[2], x[2]));
}

inline Fe feSquareTimes(Fe a, int n) {
  for (int i = 0; i < n; ++i) a = feSquare(a);
  return a;
}

// The canonical 32-byte encoding (the value fully reduced below p).
std::array<std::uint8_t, 32> feToBytes(const Fe& a);
bool feIsZero(const Fe& a);
bool feEqual(const Fe& a, const Fe& b);
// The low bit of the canonical value: the sign of x in a point's encoding.
bool feIsOdd(const Fe& a);
Fe feInvert(const Fe& a);
// a^((p-5)/8), the heart of the square root.
Fe fePow22523(const Fe& a);

}  // namespace tesmarind::curve
