#include "verify/field25519.hpp"

namespace tesmarind::curve {

std::array<std::uint8_t, 32> feToBytes(const Fe& a) {
  Fe h = a;
  feCarry(h);
  feCarry(h);
  // Now h < 2^255 + 2^52 < 2p. q = floor((h + 19) / 2^255) is 1 exactly when h >= p.
  std::uint64_t q = (h.v[0] + 19) >> 51;
  for (int i = 1; i < 5; ++i) q = (h.v[i] + q) >> 51;
  h.v[0] += 19 * q;
  for (int i = 0; i < 4; ++i) {
    h.v[i + 1] += h.v[i] >> 51;
    h.v[i] &= limbMask;
  }
  h.v[4] &= limbMask;  // drops the 2^255 that the +19 turned h - p into
  // Pack the 255 bits: limb i starts at bit 51 * i.
  const std::uint64_t words[4] = {h.v[0] | h.v[1] << 51, h.v[1] >> 13 | h.v[2] << 38, h.v[2] >> 26 | h.v[3] << 25,
                                  h.v[3] >> 39 | h.v[4] << 12};
  std::array<std::uint8_t, 32> out{};
  for (std::size_t i = 0; i < 32; ++i) out[i] = static_cast<std::uint8_t>(words[i / 8] >> (8 * (i % 8)));
  return out;
}

bool feIsZero(const Fe& a) {
  const auto b = feToBytes(a);
  std::uint8_t any = 0;
  for (auto x : b) any |= x;
  return any == 0;
}

bool feEqual(const Fe& a, const Fe& b) { return feIsZero(feSub(a, b)); }

bool feIsOdd(const Fe& a) { return (feToBytes(a)[0] & 1) != 0; }

namespace {

// z^(2^250 - 1), with z^11 on the side; the common part of both power chains.
Fe pow2250Minus1(const Fe& z, Fe& z11) {
  const Fe z2 = feSquare(z);
  const Fe z9 = feMul(feSquareTimes(z2, 2), z);
  z11 = feMul(z9, z2);
  const Fe e5 = feMul(feSquare(z11), z9);             // 2^5 - 1
  const Fe e10 = feMul(feSquareTimes(e5, 5), e5);     // 2^10 - 1
  const Fe e20 = feMul(feSquareTimes(e10, 10), e10);  // 2^20 - 1
  const Fe e40 = feMul(feSquareTimes(e20, 20), e20);  // 2^40 - 1
  const Fe e50 = feMul(feSquareTimes(e40, 10), e10);  // 2^50 - 1
  const Fe e100 = feMul(feSquareTimes(e50, 50), e50);
  const Fe e200 = feMul(feSquareTimes(e100, 100), e100);
  return feMul(feSquareTimes(e200, 50), e50);  // 2^250 - 1
}

}  // namespace

Fe feInvert(const Fe& a) {
  Fe z11;
  const Fe e250 = pow2250Minus1(a, z11);
  return feMul(feSquareTimes(e250, 5), z11);  // 2^255 - 32 + 11 = p - 2
}

Fe fePow22523(const Fe& a) {
  Fe z11;
  const Fe e250 = pow2250Minus1(a, z11);
  return feMul(feSquareTimes(e250, 2), a);  // 2^252 - 4 + 1 = (p - 5) / 8
}

}  // namespace tesmarind::curve
