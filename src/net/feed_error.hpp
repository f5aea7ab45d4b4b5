// Why latest.yml was refused. Travels inside FetchError::Feed.
#pragma once
#include <string>
#include <variant>

#include "common/result.hpp"

namespace tesmarind {

struct FeedMalformed {
  // A short fixed word: "too big", "utf-8", "line", "files", "version", "path", "sha512", "size".
  std::string what;
  bool operator==(const FeedMalformed&) const = default;
};
struct FeedBadFile {
  bool operator==(const FeedBadFile&) const = default;
};
struct FeedBadSize {
  bool operator==(const FeedBadSize&) const = default;
};
using FeedError = std::variant<FeedMalformed, FeedBadFile, FeedBadSize>;

// Malformed("version"), BadFile, BadSize
inline std::string debugForm(const FeedError& e) {
  if (const auto* m = std::get_if<FeedMalformed>(&e)) return debugForm("Malformed", m->what);
  return std::holds_alternative<FeedBadFile>(e) ? "BadFile" : "BadSize";
}

}  // namespace tesmarind
