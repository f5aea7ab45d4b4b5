// The feed's signature check: latest.yml.sig names one trusted key and holds
// an Ed25519 signature over the exact bytes of latest.yml as received.
// Pure, thread-safe.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/result.hpp"
#include "verify/feed_key.hpp"
#include "verify/signature_error.hpp"

namespace tesmarind {

// Malformed (the file, or a signature that is not 64 bytes of padded Base64;
// checked before the key is looked up), UnknownKey (no key of that exact name),
// NotSigned (the first key of that name does not verify the signature).
Result<void, SignatureError> verifyFeedSignature(std::span<const FeedKey> keys, std::span<const std::uint8_t> feedBytes,
                                                 std::string_view sigText);

// The signature file is held in memory whole, so it has a cap (inclusive).
inline constexpr std::size_t maxSignatureBytes = 4096;

// The signature file's bytes as received: Malformed over the cap or when not
// UTF-8, else verifyFeedSignature.
Result<void, SignatureError> checkSignatureFile(std::span<const FeedKey> keys, std::span<const std::uint8_t> feedBytes,
                                                std::span<const std::uint8_t> sigBytes);

}  // namespace tesmarind
