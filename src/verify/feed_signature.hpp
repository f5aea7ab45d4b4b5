// The feed's signature check: latest.yml.sig names one trusted key and holds
// an Ed25519 signature over the exact bytes of latest.yml as received.
// Pure, thread-safe.
#pragma once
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

}  // namespace tesmarind
