/*
 * Checks a feed signature through a row of gates, each ending the call with its own error: size
 * and encoding, file syntax, Base64 and length, key lookup, then Ed25519. checkSignatureFile takes
 * raw bytes and hands them on as text; verifyFeedSignature can also be called directly with text,
 * but then no size cap applies.
 */
#include "verify/feed_signature.hpp"

#include <algorithm>
#include <array>

#include "common/utf.hpp"
#include "verify/base64.hpp"
#include "verify/ed25519.hpp"
#include "verify/signature_file.hpp"

namespace tesmarind {

Result<void, SignatureError> verifyFeedSignature(std::span<const FeedKey> keys, std::span<const std::uint8_t> feedBytes,
                                                 std::string_view sigText) {
  const auto file = readSignatureFile(sigText);
  if (!file) return std::unexpected(file.error());
  const auto decoded = decodeBase64(file->signature);
  if (!decoded || decoded->size() != 64) return std::unexpected(SignatureError{SignatureMalformed{}});
  // The match is exact and stops at the first hit, so a second key with the same name is not
  // tried.
  const auto key = std::find_if(keys.begin(), keys.end(), [&](const FeedKey& k) { return k.name == file->keyName; });
  if (key == keys.end()) return std::unexpected(SignatureError{SignatureUnknownKey{file->keyName}});
  std::array<std::uint8_t, 64> signature{};
  std::copy_n(decoded->begin(), signature.size(), signature.begin());
  // A key that is not a curve point verifies nothing: NotSigned, like any other failure.
  if (!ed25519Verify(key->publicKey, feedBytes, signature))
    return std::unexpected(SignatureError{SignatureNotSigned{file->keyName}});
  return {};
}

Result<void, SignatureError> checkSignatureFile(std::span<const FeedKey> keys, std::span<const std::uint8_t> feedBytes,
                                                std::span<const std::uint8_t> sigBytes) {
  const std::string_view sigText(reinterpret_cast<const char*>(sigBytes.data()), sigBytes.size());
  // Size comes first, so an oversized file is not scanned for UTF-8: 4096 bytes pass on, 4097 are
  // Malformed.
  if (sigBytes.size() > maxSignatureBytes || !isValidUtf8(sigText))
    return std::unexpected(SignatureError{SignatureMalformed{}});
  return verifyFeedSignature(keys, feedBytes, sigText);
}

}  // namespace tesmarind
