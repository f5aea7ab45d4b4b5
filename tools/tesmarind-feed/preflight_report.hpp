// What `tesmarind-feed preflight` saw, and how it is shown: as lines for a
// person, or as one JSON object. Single-threaded (hops are recorded on the
// thread that makes the requests).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "curl_http_client.hpp"
#include "feed/release_info.hpp"

namespace tesmarind::feedtool {

struct PreflightReport {
  std::vector<HopRecord> hops;  // every request in order; redirects are followed by more hops
  std::optional<ReleaseInfo> release;
  std::optional<std::string> signedBy;  // "testprime (primary)"
  std::optional<std::uint64_t> downloaded;
  double downloadSeconds = 0;
  // The verdict: the version a client would install, or the kind and message it would show.
  std::optional<std::string> installs;
  std::string kind, message;
};

// "preflight: a client would install 1.2.3" or "preflight: a client would refuse: KIND: MESSAGE".
std::string verdictLine(const PreflightReport& report);

// Advice for the publisher about what the client does not do (decode a
// Content-Encoding, for one); empty when there is none.
std::vector<std::string> notesOf(const PreflightReport& report);

std::string reportText(const PreflightReport& report);
std::string reportJson(const PreflightReport& report);

}  // namespace tesmarind::feedtool
