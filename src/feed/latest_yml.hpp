// The reader of latest.yml: a small line-based reader of the YAML-shaped
// subset the feed uses (top-level "key: value" lines and one "files" list of
// space-indented items), followed by the checks of every value the program
// later relies on. Pure, thread-safe.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/result.hpp"
#include "net/feed_error.hpp"
#include "feed/release_info.hpp"

namespace tesmarind {

inline constexpr std::uint64_t maxInstallerSize = 314572800;  // 300 MiB
// The feed is held in memory whole, so it has a cap (inclusive).
inline constexpr std::size_t maxFeedBytes = 65536;

// `text` is the feed as UTF-8 (the caller has checked the encoding).
Result<ReleaseInfo, FeedError> parseLatestYml(std::string_view text);

// The feed's bytes as received: Malformed("too big") over the cap,
// Malformed("utf-8") when not UTF-8, else parseLatestYml.
Result<ReleaseInfo, FeedError> readLatestYml(std::span<const std::uint8_t> bytes);

// The file-name rule: at most 128 bytes of ASCII letters, digits, ".", "-" and
// "_", ending in ".exe" (any case), containing the version, without "..", not
// starting with ".".
bool isAcceptableFileName(std::string_view name, std::string_view version);

}  // namespace tesmarind
