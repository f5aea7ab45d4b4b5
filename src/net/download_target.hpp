// What one download fetches and how its bytes are checked: a plain value, so
// the download knows nothing of the feed that chose it.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace tesmarind {

struct DownloadTarget {
  std::string url;                        // where the file is fetched from
  std::string fileName;                   // the name it gets in the work folder (file-name rule)
  std::uint64_t size = 0;                 // the exact size in bytes
  std::array<std::uint8_t, 64> sha512{};  // the expected digest of those bytes
  bool operator==(const DownloadTarget&) const = default;
};

}  // namespace tesmarind
