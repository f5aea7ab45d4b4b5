/*
 * Fills 32 bytes in one BCryptGenRandom call, whose null algorithm handle needs the
 * system-preferred flag, and turns them into hex on success.
 */
#include <windows.h>
#include <bcrypt.h>

#include <array>

#include "lib/random_token.hpp"
#include "lib/hex_token.hpp"

namespace tesmarind {

std::optional<std::string> randomToken() {
  std::array<unsigned char, 32> bytes{};
  NTSTATUS status = BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                                    BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status < 0) return std::nullopt;
  return hexToken(bytes);
}

}  // namespace tesmarind
