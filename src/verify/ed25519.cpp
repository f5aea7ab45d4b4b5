/*
 * Checks an Ed25519 signature and reports the first reason for refusing it. ed25519Check splits
 * the signature into R and S, tests both and the key before hashing, then compares points;
 * ed25519KeyDecodes runs only the key's decoding, without the small-order test.
 */
#include "verify/ed25519.hpp"

#include "verify/edwards25519.hpp"
#include "verify/scalar25519.hpp"
#include "verify/sha512.hpp"

namespace tesmarind {

Ed25519Verdict ed25519Check(std::span<const std::uint8_t, 32> publicKey, std::span<const std::uint8_t> message,
                            std::span<const std::uint8_t, 64> signature) {
  const auto r = signature.first<32>();
  const auto s = signature.last<32>();
  // The order of these tests fixes the verdict when several apply: an unreduced S with an
  // undecodable key gives SNotReduced.
  if (!curve::scalarIsReduced(s)) return Ed25519Verdict::SNotReduced;
  const auto a = curve::decodePoint(publicKey);
  if (!a) return Ed25519Verdict::KeyNotAPoint;
  const auto rPoint = curve::decodePoint(r);
  if (!rPoint) return Ed25519Verdict::RNotAPoint;
  // With a small-order key, [k]A takes at most eight values, so one signature could fit many
  // messages.
  if (curve::hasSmallOrder(*a)) return Ed25519Verdict::KeySmallOrder;
  if (curve::hasSmallOrder(*rPoint)) return Ed25519Verdict::RSmallOrder;

  Sha512 hash;
  hash.update(r);
  hash.update(publicKey);
  hash.update(message);
  const auto digest = hash.finish();
  const auto k = curve::scalarReduce(digest);

  // R decoded strictly, so its encoding is the only one of its point: comparing
  // points is comparing [S]B - [k]A's encoding with the 32 bytes of R.
  const auto check = curve::baseMinusMultiple(s, *a, k);
  return curve::samePoint(check, *rPoint) ? Ed25519Verdict::Valid : Ed25519Verdict::Mismatch;
}

bool ed25519KeyDecodes(std::span<const std::uint8_t, 32> publicKey) {
  return curve::decodePoint(publicKey).has_value();
}

std::string_view verdictName(Ed25519Verdict v) {
  switch (v) {
    case Ed25519Verdict::Valid:
      return "Valid";
    case Ed25519Verdict::SNotReduced:
      return "SNotReduced";
    case Ed25519Verdict::KeyNotAPoint:
      return "KeyNotAPoint";
    case Ed25519Verdict::RNotAPoint:
      return "RNotAPoint";
    case Ed25519Verdict::KeySmallOrder:
      return "KeySmallOrder";
    case Ed25519Verdict::RSmallOrder:
      return "RSmallOrder";
    case Ed25519Verdict::Mismatch:
      return "Mismatch";
  }
  // Reached only by a value outside the enumeration, as every enumerator returns above.
  return "?";
}

}  // namespace tesmarind
