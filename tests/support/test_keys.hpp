// The test feed keys of tests/fixtures/keys and signing with them (OpenSSL,
// native tests only).
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/bytes.hpp"
#include "verify/feed_signer.hpp"
#include "verify/signature_file.hpp"

namespace tesmarind::test {

inline std::string readFixture(const std::string& relative) {
  std::ifstream in(std::string(TESMARIND_SOURCE_DIR) + "/tests/fixtures/" + relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// "primary" (testprime) or "secondary" (testalt).
inline SigningKey testKey(const std::string& which) {
  auto key = readKeyFile(readFixture("keys/test-" + which + ".pem"));
  if (!key) ADD_FAILURE() << "cannot read test key " << which;
  return key.value_or(SigningKey{});
}

inline std::array<std::uint8_t, 64> signWith(const SigningKey& key, std::string_view message) {
  return signMessage(key, bytesOf(message)).value();
}

// latest.yml.sig for `feed`, naming the key by its own name or by `nameInFile`.
inline std::string signatureFileFor(std::string_view feed, const std::string& which = "primary",
                                    std::string nameInFile = "") {
  const auto key = testKey(which);
  return formatSignatureFile(nameInFile.empty() ? key.name : nameInFile, signWith(key, feed));
}

}  // namespace tesmarind::test
