// The publisher's side of the feed signature: key files and Ed25519 signing
// with OpenSSL. Linux build only (feed_signer_native.cpp): the setup program
// verifies, it never signs. Used by the publisher's tool and by tests.
//
// A key file is a PKCS#8 PEM private key preceded by a "key: NAME" line that
// names it as signature files do (PEM readers skip text before the key).
// Pure apart from the random numbers of keygen; thread-safe.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tesmarind {

struct SigningKey {
  std::string name;
  std::string pem;  // the private key alone
};

// Nothing when the text has no "key: NAME" line or no private key.
std::optional<SigningKey> readKeyFile(std::string_view text);
std::string formatKeyFile(const SigningKey& key);

// A new random key named `name`.
std::optional<SigningKey> generateSigningKey(std::string_view name);
std::optional<std::array<std::uint8_t, 32>> publicKeyOf(const SigningKey& key);
std::optional<std::array<std::uint8_t, 64>> signMessage(const SigningKey& key, std::span<const std::uint8_t> message);

}  // namespace tesmarind
