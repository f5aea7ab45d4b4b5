/*
 * Hashes one whole buffer with a fresh Sha512 per call.
 */
#include "verify/sha512.hpp"

namespace tesmarind {

std::array<std::uint8_t, 64> sha512Of(std::span<const std::uint8_t> data) {
  Sha512 hash;
  hash.update(data);
  return hash.finish();
}

}  // namespace tesmarind
