/*
 * Turns each way the signature check can fail into one line of text. The visitor has one overload
 * per alternative, so adding an alternative to the variant stops the build at std::visit until it
 * has a text.
 */
#include "verify/signature_error.hpp"

namespace tesmarind {

std::string text(const SignatureError& e) {
  struct Visitor {
    std::string operator()(const SignatureMissing&) const { return "latest.yml.sig is missing"; }
    std::string operator()(const SignatureMalformed&) const { return "latest.yml.sig is malformed"; }
    std::string operator()(const SignatureUnknownKey& k) const {
      return "latest.yml.sig names an unknown key: " + k.name;
    }
    std::string operator()(const SignatureNotSigned& k) const {
      return "latest.yml is not signed by the key \"" + k.name + "\"";
    }
  };
  return std::visit(Visitor{}, e);
}

}  // namespace tesmarind
