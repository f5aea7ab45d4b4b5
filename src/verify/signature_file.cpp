/*
 * Parses the signature file in one pass over a view that shrinks line by line, and writes the same
 * format back. Each non-empty line must fill one of two empty slots, and success needs both
 * filled, so the order does not matter. The signature stays undecoded and the key name is not
 * looked up here.
 */
#include "verify/signature_file.hpp"

#include <optional>

#include "common/text.hpp"
#include "verify/base64.hpp"

namespace tesmarind {
namespace {

// Stores the value after `prefix`; false when the line repeats or is empty.
bool takeValue(std::string_view line, std::string_view prefix, std::optional<std::string>& slot) {
  // The callers match the prefix first, so the offset lies within the line; substr throws when it
  // lies past the end.
  const std::string_view value = trimUnicodeSpace(line.substr(prefix.size()));
  if (slot || value.empty()) return false;
  slot = std::string(value);
  return true;
}

Result<SignatureFile, SignatureError> malformed() {
  return Result<SignatureFile, SignatureError>(std::unexpect, SignatureMalformed{});
}

}  // namespace

Result<SignatureFile, SignatureError> readSignatureFile(std::string_view sigText) {
  constexpr std::string_view keyPrefix = "key: ";
  constexpr std::string_view signaturePrefix = "signature: ";
  std::optional<std::string> key;
  std::optional<std::string> signature;
  while (!sigText.empty()) {
    const auto end = sigText.find('\n');
    std::string_view line = sigText.substr(0, end);
    // A last line without a newline takes all that is left. Adding 1 to npos would wrap to 0 and
    // leave the same line to be read again.
    sigText.remove_prefix(end == std::string_view::npos ? sigText.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    if (line.size() < keyPrefix.size()) return malformed();
    if (line.starts_with(keyPrefix)) {
      if (!takeValue(line, keyPrefix, key)) return malformed();
    } else if (line.size() < signaturePrefix.size() || !line.starts_with(signaturePrefix) ||
               !takeValue(line, signaturePrefix, signature)) {
      return malformed();
    }
  }
  if (!key || !signature) return malformed();
  return SignatureFile{std::move(*key), std::move(*signature)};
}

std::string formatSignatureFile(std::string_view keyName, std::span<const std::uint8_t, 64> signature) {
  return "key: " + std::string(keyName) + "\nsignature: " + encodeBase64(signature) + "\n";
}

}  // namespace tesmarind
