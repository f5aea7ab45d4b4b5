// The feed-signing keys the program trusts: a fixed, ordered list (primary
// first) from the build settings, checked while compiling. Read-only; any thread.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace tesmarind {

struct FeedKey {
  std::string name;                        // as written in signature files
  std::array<std::uint8_t, 32> publicKey;  // compressed Ed25519 point
};

std::span<const FeedKey> trustedFeedKeys();

}  // namespace tesmarind
