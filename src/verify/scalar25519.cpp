/*
 * Scalar arithmetic for the signature check on 64-bit limbs, lowest first. It offers a range test
 * against L, the reduction of a 512-bit number to below L, and the recoding of a scalar into
 * sparse signed digits. Each loads its bytes into limbs first; a fifth limb is added where a value
 * may need more than 256 bits or must match one that does. Branches depend on the values, so run
 * time varies with them.
 */
#include "verify/scalar25519.hpp"

#include "verify/field25519.hpp"

namespace tesmarind::curve {
namespace {

using Limbs4 = std::array<std::uint64_t, 4>;
using Limbs5 = std::array<std::uint64_t, 5>;

constexpr Limbs4 orderL = {0x5812631a5cf5d3ed, 0x14def9dea2f79cd6, 0, 0x1000000000000000};
// floor(2^512 / L), the Barrett constant (260 bits).
constexpr Limbs5 barrettMu = {0xed9ce5a30a2c131b, 0x2106215d086329a7, 0xffffffffffffffeb, 0xffffffffffffffff, 0xf};

template <std::size_t N>
std::array<std::uint64_t, N> loadLimbs(const std::uint8_t* s) {
  std::array<std::uint64_t, N> out{};
  for (std::size_t i = 0; i < N * 8; ++i) out[i / 8] |= std::uint64_t{s[i]} << (8 * (i % 8));
  return out;
}

// a >= b, most significant limb first.
template <std::size_t N>
bool atLeast(const std::array<std::uint64_t, N>& a, const std::array<std::uint64_t, N>& b) {
  for (std::size_t i = N; i-- > 0;)
    if (a[i] != b[i]) return a[i] > b[i];
  return true;
}

// a -= b modulo 2^(64 N).
template <std::size_t N>
void subtractInPlace(std::array<std::uint64_t, N>& a, const std::array<std::uint64_t, N>& b) {
  std::uint64_t borrow = 0;
  for (std::size_t i = 0; i < N; ++i) {
    const Wide d = static_cast<Wide>(a[i]) - b[i] - borrow;
    a[i] = static_cast<std::uint64_t>(d);
    // A negative difference wraps in 128 bits and sets bit 64: 0 - 1 leaves 2^64 - 1 in the limb
    // and a borrow of 1.
    borrow = static_cast<std::uint64_t>(d >> 64) & 1;
  }
}

Limbs5 withTopLimb(const Limbs4& a) { return {a[0], a[1], a[2], a[3], 0}; }

}  // namespace

// Equality counts as atLeast, so s = L is refused.
bool scalarIsReduced(std::span<const std::uint8_t, 32> s) { return !atLeast(loadLimbs<4>(s.data()), orderL); }

std::array<std::uint8_t, 32> scalarReduce(std::span<const std::uint8_t, 64> wide) {
  // Barrett reduction with base 2^64 and k = 4 limbs for L.
  const auto x = loadLimbs<8>(wide.data());
  // q3 = floor(floor(x / 2^192) * mu / 2^320): an estimate of x / L that is at most 2 too small.
  std::array<std::uint64_t, 10> q2{};
  for (std::size_t i = 0; i < 5; ++i) {
    std::uint64_t carry = 0;
    for (std::size_t j = 0; j < 5; ++j) {
      // This cannot overflow: (2^64 - 1)^2 + 2 * (2^64 - 1) = 2^128 - 1.
      const Wide t = static_cast<Wide>(x[3 + i]) * barrettMu[j] + q2[i + j] + carry;
      q2[i + j] = static_cast<std::uint64_t>(t);
      carry = static_cast<std::uint64_t>(t >> 64);
    }
    q2[i + 5] = carry;
  }
  // r = (x - q3 * L) mod 2^320, then at most two subtractions of L.
  Limbs5 q3L{};
  for (std::size_t i = 0; i < 5; ++i) {
    std::uint64_t carry = 0;
    // Products from limb 5 upwards are skipped, as they vanish modulo 2^320.
    for (std::size_t j = 0; i + j < 5; ++j) {
      const std::uint64_t lj = j < 4 ? orderL[j] : 0;
      const Wide t = static_cast<Wide>(q2[5 + i]) * lj + q3L[i + j] + carry;
      q3L[i + j] = static_cast<std::uint64_t>(t);
      carry = static_cast<std::uint64_t>(t >> 64);
    }
  }
  Limbs5 r = {x[0], x[1], x[2], x[3], x[4]};
  // The true difference is below 3L, far under 2^320, so the wrapped result is exact.
  subtractInPlace(r, q3L);
  const Limbs5 l5 = withTopLimb(orderL);
  while (atLeast(r, l5)) subtractInPlace(r, l5);
  std::array<std::uint8_t, 32> out{};
  for (std::size_t i = 0; i < 32; ++i) out[i] = static_cast<std::uint8_t>(r[i / 8] >> (8 * (i % 8)));
  return out;
}

// An odd n gives up its low width bits as a signed digit d; n - d is then divisible by 2^width, so
// at least width - 1 zeros follow. With width 5, s = 31 reads d = 31, which becomes -1 and leaves
// n = 32: digits[0] = -1 and digits[5] = 1, and 32 - 1 = 31.
std::array<std::int8_t, 256> scalarNaf(std::span<const std::uint8_t, 32> s, int width) {
  std::array<std::int8_t, 256> digits{};
  Limbs5 n = withTopLimb(loadLimbs<4>(s.data()));
  const std::int64_t window = std::int64_t{1} << width;
  for (std::size_t pos = 0; pos < digits.size(); ++pos) {
    if (n[0] & 1) {
      std::int64_t d = static_cast<std::int64_t>(n[0] & static_cast<std::uint64_t>(window - 1));
      if (d >= window / 2) d -= window;
      digits[pos] = static_cast<std::int8_t>(d);
      if (d > 0) {
        n[0] -= static_cast<std::uint64_t>(d);  // the low bits are d: no borrow
      } else {
        std::uint64_t add = static_cast<std::uint64_t>(-d);
        // Subtracting a negative d adds to n; a limb smaller than what was added has wrapped and
        // carries 1 onwards.
        for (auto& limb : n) {
          limb += add;
          add = limb < add ? 1 : 0;
          if (add == 0) break;
        }
      }
    }
    for (std::size_t i = 0; i < 4; ++i) n[i] = n[i] >> 1 | n[i + 1] << 63;
    n[4] >>= 1;
  }
  return digits;
}

}  // namespace tesmarind::curve
