/*
 * Fills 32 bytes from getrandom, asking again for the rest after a short read, and turns them into
 * hex once the array is full.
 */
#include <sys/random.h>

#include <array>
#include <cstddef>

#include "lib/random_token.hpp"
#include "lib/hex_token.hpp"

namespace tesmarind {

std::optional<std::string> randomToken() {
  std::array<unsigned char, 32> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got <= 0) return std::nullopt;
    filled += static_cast<std::size_t>(got);
  }
  return hexToken(bytes);
}

}  // namespace tesmarind
