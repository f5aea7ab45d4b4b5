// The one error of the feed and download layer. Its text is the message the
// engine sends with an "error" event; its kind picks the page's wording.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "net/feed_error.hpp"
#include "verify/signature_error.hpp"

namespace tesmarind {

namespace fetch {
struct Network {
  std::string text;
  bool operator==(const Network&) const = default;
};
struct Http {
  std::uint16_t status;
  bool operator==(const Http&) const = default;
};
struct Blocked {
  std::string text;  // the refused URL's host (may be empty), "location" or "too many redirects"
  bool operator==(const Blocked&) const = default;
};
struct Feed {
  FeedError error;
  bool operator==(const Feed&) const = default;
};
struct Signature {
  SignatureError error;
  bool operator==(const Signature&) const = default;
};
struct SizeMismatch {
  std::uint64_t expected;
  std::uint64_t got;
  bool operator==(const SizeMismatch&) const = default;
};
struct ChecksumMismatch {
  bool operator==(const ChecksumMismatch&) const = default;
};
struct Cancelled {
  bool operator==(const Cancelled&) const = default;
};
struct Disk {
  std::string text;
  bool operator==(const Disk&) const = default;
};
}  // namespace fetch

using FetchError = std::variant<fetch::Network, fetch::Http, fetch::Blocked, fetch::Feed, fetch::Signature,
                                fetch::SizeMismatch, fetch::ChecksumMismatch, fetch::Cancelled, fetch::Disk>;

// "HTTP 404", "blocked: evil.example", "latest.yml: Malformed(\"version\")", ...
std::string text(const FetchError& e);

// The error kind sent with the message: "signature", "checksum", "disk" or
// "network"; nothing for Cancelled, which produces no error event.
std::optional<std::string> errorKind(const FetchError& e);

}  // namespace tesmarind
