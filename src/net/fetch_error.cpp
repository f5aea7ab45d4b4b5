/*
 * Turns a fetch error into its message and its kind through two visitors with one overload per
 * alternative and no catch-all, so a newly added alternative does not compile until both handle
 * it.
 */
#include "net/fetch_error.hpp"

namespace tesmarind {

std::string text(const FetchError& e) {
  struct Visitor {
    std::string operator()(const fetch::Network& n) const { return n.text; }
    std::string operator()(const fetch::Http& h) const { return "HTTP " + std::to_string(h.status); }
    std::string operator()(const fetch::Blocked& b) const { return "blocked: " + b.text; }
    std::string operator()(const fetch::Feed& f) const { return "latest.yml: " + debugForm(f.error); }
    // The signature error supplies the whole message; no prefix is added, unlike for a feed or
    // disk error.
    std::string operator()(const fetch::Signature& s) const { return text(s.error); }
    std::string operator()(const fetch::SizeMismatch& s) const {
      // The got value can be a declared length or the count when the download stopped: with
      // 100,000 bytes expected, a second full 65,536-byte chunk gives 131,072, even if more would
      // have followed.
      return "size mismatch: expected " + std::to_string(s.expected) + " bytes, got " + std::to_string(s.got);
    }
    std::string operator()(const fetch::ChecksumMismatch&) const { return "sha512 checksum mismatch"; }
    std::string operator()(const fetch::Cancelled&) const { return "cancelled"; }
    std::string operator()(const fetch::Disk& d) const { return "disk: " + d.text; }
  };
  return std::visit(Visitor{}, e);
}

std::optional<std::string> errorKind(const FetchError& e) {
  struct Visitor {
    std::optional<std::string> operator()(const fetch::Signature&) const { return "signature"; }
    // Shares its kind with a wrong digest; only the message tells the two apart.
    std::optional<std::string> operator()(const fetch::SizeMismatch&) const { return "checksum"; }
    std::optional<std::string> operator()(const fetch::ChecksumMismatch&) const { return "checksum"; }
    std::optional<std::string> operator()(const fetch::Disk&) const { return "disk"; }
    std::optional<std::string> operator()(const fetch::Cancelled&) const { return std::nullopt; }
    std::optional<std::string> operator()(const fetch::Network&) const { return "network"; }
    std::optional<std::string> operator()(const fetch::Http&) const { return "network"; }
    std::optional<std::string> operator()(const fetch::Blocked&) const { return "network"; }
    // A feed that arrived but was refused counts as "network" too, like a bad status or a blocked
    // host.
    std::optional<std::string> operator()(const fetch::Feed&) const { return "network"; }
  };
  return std::visit(Visitor{}, e);
}

}  // namespace tesmarind
