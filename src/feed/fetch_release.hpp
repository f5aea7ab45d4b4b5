// Fetches the release feed and its signature over checked HTTPS requests and
// returns the checked ReleaseInfo. Blocking: call it on a background thread.
// It may run on two threads at once (each with its own client); the calls
// share nothing but the read-only key list. Each request uses one body pump
// thread, which ends by itself once its receiver is dropped.
#pragma once
#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "feed/release_info.hpp"
#include "net/fetch_error.hpp"
#include "net/http_access.hpp"
#include "net/release_site.hpp"
#include "verify/feed_key.hpp"

namespace tesmarind {

// How long one chunk of a small file may take before the server counts as stalled.
inline constexpr std::chrono::seconds smallFileChunkWait{60};

// feedUrl(), then the signature of the version it names from that version's
// own path, checked over the exact feed bytes received. A 404 for the
// signature is Signature(Missing); every other failure is passed on.
// The site is the build settings' unless a caller (the publisher's tool)
// checks another.
Result<ReleaseInfo, FetchError> fetchRelease(HttpAccess& client, std::span<const FeedKey> keys,
                                             const ReleaseSite& site = builtInReleaseSite());

// One small file in full, through getChecked. More than `limit` bytes, declared
// by Content-Length (then nothing is read) or received, gives `tooBig`; a
// chunk that takes longer than `chunkWait` gives Network("no data for N s").
Result<std::vector<std::uint8_t>, FetchError> fetchSmallFile(HttpAccess& client, std::string_view url,
                                                             std::size_t limit, const FetchError& tooBig,
                                                             std::chrono::seconds chunkWait = smallFileChunkWait,
                                                             const ReleaseSite& site = builtInReleaseSite());

}  // namespace tesmarind
