// The checked release feed: what is offered and how to check the download.
// A plain value owned by its caller.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace tesmarind {

struct ReleaseInfo {
  std::string version;                    // a valid version text
  std::string fileName;                   // the installer's file name (file-name rule)
  std::array<std::uint8_t, 64> sha512{};  // the installer's expected digest
  std::uint64_t size = 0;                 // the installer's size in bytes, 1 to 300 MiB
  bool operator==(const ReleaseInfo&) const = default;
};

}  // namespace tesmarind
