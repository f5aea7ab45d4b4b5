// Why the feed's signature check failed. Travels inside FetchError::Signature.
#pragma once
#include <string>
#include <variant>

namespace tesmarind {

struct SignatureMissing {
  bool operator==(const SignatureMissing&) const = default;
};
struct SignatureMalformed {
  bool operator==(const SignatureMalformed&) const = default;
};
struct SignatureUnknownKey {
  std::string name;  // as written in the signature file
  bool operator==(const SignatureUnknownKey&) const = default;
};
struct SignatureNotSigned {
  std::string name;  // as written in the signature file
  bool operator==(const SignatureNotSigned&) const = default;
};
using SignatureError = std::variant<SignatureMissing, SignatureMalformed, SignatureUnknownKey, SignatureNotSigned>;

std::string text(const SignatureError& e);

}  // namespace tesmarind
