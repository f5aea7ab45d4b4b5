/*
 * Splits the setting at its commas, reads each part as the key its position calls for, and returns
 * the first refusal as text. Within a part the checks run from name to Base64 to curve, each
 * relying on the one before. No state is kept between calls.
 */
#include "verify/feed_key_setting.hpp"

#include <algorithm>

#include "verify/base64.hpp"
#include "verify/edwards25519.hpp"

namespace tesmarind {
namespace {

struct Slot {
  const char* role;
  std::size_t nameLength;
};
// The signature file names the primary key with 9 letters and the backup with 7.
constexpr Slot slots[] = {{"primary", 9}, {"backup", 7}};

// Keeps empty pieces: "a,b," gives three and "" gives one, so a stray comma changes the count. The
// views point into the caller's text.
std::vector<std::string_view> split(std::string_view text, char at) {
  std::vector<std::string_view> out;
  for (;;) {
    const auto cut = text.find(at);
    out.push_back(text.substr(0, cut));
    if (cut == std::string_view::npos) return out;
    text.remove_prefix(cut + 1);
  }
}

// One `name:base64` entry as the key of `slot`, or why it cannot be.
Result<FeedKey, std::string> readEntry(std::string_view entry, const Slot& slot) {
  const std::string role = slot.role;
  const auto colon = entry.find(':');
  if (colon == std::string_view::npos) return std::unexpected("the " + role + " key is not name:base64");
  const auto name = entry.substr(0, colon);
  if (name.size() != slot.nameLength ||
      !std::all_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
    return std::unexpected("the " + role + " key's name must be " + std::to_string(slot.nameLength) +
                           " lower-case letters, not '" + std::string(name) + "'");
  // A second colon lands in this part and is refused, as it is no Base64 symbol.
  const auto bytes = decodeBase64(entry.substr(colon + 1));
  if (!bytes || bytes->size() != 32) return std::unexpected("the " + role + " key is not 32 bytes in padded Base64");
  FeedKey key{std::string(name), {}};
  // The length check above keeps this copy within the 32-byte array.
  std::copy(bytes->begin(), bytes->end(), key.publicKey.begin());
  const auto point = curve::decodePoint(key.publicKey);
  if (!point) return std::unexpected("the " + role + " key is not a point of the Ed25519 curve");
  if (curve::hasSmallOrder(*point))
    return std::unexpected("the " + role + " key is a point of small order, which verifies forged signatures");
  return key;
}

}  // namespace

Result<std::vector<FeedKey>, std::string> readFeedKeySetting(std::string_view setting) {
  const auto entries = split(setting, ',');
  if (entries.size() != 2)
    return std::unexpected("it must hold exactly two keys, primary then backup, not " + std::to_string(entries.size()));
  std::vector<FeedKey> keys;
  for (std::size_t i = 0; i < 2; ++i) {
    // Swapped entries fail here, since a 7-letter name does not fit the 9-letter slot.
    auto key = readEntry(entries[i], slots[i]);
    if (!key) return std::unexpected(std::move(key.error()));
    keys.push_back(std::move(*key));
  }
  // Comparing bytes is enough, because decodePoint accepts only one encoding per point. The names
  // already differ in length.
  if (keys[0].publicKey == keys[1].publicKey)
    return std::unexpected(std::string("the primary and the backup key are the same key"));
  return keys;
}

}  // namespace tesmarind
