// Reads latest.yml.sig: lines split at "\n" (one "\r" before it ignored),
// empty lines skipped, and apart from them exactly one "key: " line and one
// "signature: " line, in either order, each with a non-empty value trimmed of
// white space. Anything else is Malformed. Pure, thread-safe.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "verify/signature_error.hpp"

namespace tesmarind {

struct SignatureFile {
  std::string keyName;
  std::string signature;  // still Base64
};

Result<SignatureFile, SignatureError> readSignatureFile(std::string_view sigText);

// The file as the publisher writes it: "key: NAME\nsignature: BASE64\n".
std::string formatSignatureFile(std::string_view keyName, std::span<const std::uint8_t, 64> signature);

}  // namespace tesmarind
