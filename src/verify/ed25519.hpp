// Ed25519 signature verification in its strict, cofactorless form: S < L;
// the public key A and R must decode as curve points (canonical y); neither
// may have small order; and [S]B - [k]A must be R, where k = SHA-512(R || A ||
// message) mod L. Variable time: it only ever sees public data. Pure, thread-safe.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

namespace tesmarind {

// Why a signature was refused, or Valid. Callers that only need yes or no use
// ed25519Verify; the reasons let tests compare against other verifiers.
enum class Ed25519Verdict {
  Valid,
  SNotReduced,
  KeyNotAPoint,
  RNotAPoint,
  KeySmallOrder,
  RSmallOrder,
  Mismatch,
};

Ed25519Verdict ed25519Check(std::span<const std::uint8_t, 32> publicKey, std::span<const std::uint8_t> message,
                            std::span<const std::uint8_t, 64> signature);

inline bool ed25519Verify(std::span<const std::uint8_t, 32> publicKey, std::span<const std::uint8_t> message,
                          std::span<const std::uint8_t, 64> signature) {
  return ed25519Check(publicKey, message, signature) == Ed25519Verdict::Valid;
}

// Whether a public key decodes as a curve point.
bool ed25519KeyDecodes(std::span<const std::uint8_t, 32> publicKey);

std::string_view verdictName(Ed25519Verdict v);

}  // namespace tesmarind
