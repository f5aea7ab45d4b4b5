/*
 * Turns the build's key settings into the trusted key list in two stages. While compiling, the
 * assertions check how many keys there are, how each is named and what it decodes to. At run time
 * the first call decodes them again into a vector, in the order of the settings, and later calls
 * return a view of that same vector.
 */
#include "verify/feed_key.hpp"

#include <algorithm>
#include <vector>

#include "build_settings.hpp"
#include "verify/base64.hpp"

namespace tesmarind {
namespace {

constexpr bool isKeyName(std::string_view name) {
  // std::all_of is true for an empty range, so emptiness needs its own test.
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

constexpr bool isKeyValue(std::string_view base64) {
  const auto bytes = decodeBase64(base64);
  return bytes && bytes->size() == 32;
}

constexpr bool settingsAreSound() {
  for (const auto& k : settings::feedKeys)
    if (!isKeyName(k.name) || !isKeyValue(k.base64)) return false;
  return true;
}

// A broken key setting must stop the build, not the program.
static_assert(std::size(settings::feedKeys) == 2, "TESMARIND_FEED_KEYS must hold two keys: primary, backup");
static_assert(settingsAreSound(),
              "TESMARIND_FEED_KEYS: each name is lower-case ASCII letters and each key 32 bytes in padded Base64");

}  // namespace

std::span<const FeedKey> trustedFeedKeys() {
  static const std::vector<FeedKey> keys = [] {
    std::vector<FeedKey> out;
    for (const auto& k : settings::feedKeys) {
      FeedKey key{std::string(k.name), {}};
      // Dereferencing without a test relies on settingsAreSound(), which also guarantees the 32
      // bytes that copy_n reads.
      const auto bytes = *decodeBase64(k.base64);  // checked above
      std::copy_n(bytes.begin(), key.publicKey.size(), key.publicKey.begin());
      out.push_back(std::move(key));
    }
    return out;
  }();
  return keys;
}

}  // namespace tesmarind
