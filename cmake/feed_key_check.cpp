// Checks the feed-key build setting while the build is configured, with the
// program's own Base64 and curve code, so that a key list the program could
// never verify a release with stops the configuration instead of every
// install. Built for the host and run by cmake/settings.cmake:
//   feed_key_check "<primary>:<base64>,<backup>:<base64>"
// Exit 0 when the keys are sound; otherwise 1 with the reason on stdout.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "verify/base64.hpp"
#include "verify/edwards25519.hpp"

namespace {

using namespace tesmarind;

struct Slot {
  const char* role;
  std::size_t nameLength;
};
// The signature file names the primary key with 9 letters and the backup with 7.
constexpr Slot slots[] = {{"primary", 9}, {"backup", 7}};

std::vector<std::string_view> split(std::string_view text, char at) {
  std::vector<std::string_view> out;
  for (;;) {
    const auto cut = text.find(at);
    out.push_back(text.substr(0, cut));
    if (cut == std::string_view::npos) return out;
    text.remove_prefix(cut + 1);
  }
}

// Why one `name:base64` entry cannot be the key of `slot`; empty when it can.
std::string problem(std::string_view entry, const Slot& slot, std::vector<std::uint8_t>& key) {
  const std::string role = slot.role;
  const auto colon = entry.find(':');
  if (colon == std::string_view::npos) return "the " + role + " key is not name:base64";
  const auto name = entry.substr(0, colon);
  if (name.size() != slot.nameLength ||
      !std::all_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
    return "the " + role + " key's name must be " + std::to_string(slot.nameLength) + " lower-case letters, not '" +
           std::string(name) + "'";
  const auto bytes = decodeBase64(entry.substr(colon + 1));
  if (!bytes || bytes->size() != 32) return "the " + role + " key is not 32 bytes in padded Base64";
  key = *bytes;
  const auto point = curve::decodePoint(std::span<const std::uint8_t, 32>(key.data(), 32));
  if (!point) return "the " + role + " key is not a point of the Ed25519 curve";
  if (curve::hasSmallOrder(*point))
    return "the " + role + " key is a point of small order, which verifies forged signatures";
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::puts("usage: feed_key_check <name:base64,name:base64>");
    return 2;
  }
  const auto entries = split(argv[1], ',');
  if (entries.size() != 2) {
    std::printf("it must hold exactly two keys, primary then backup, not %zu\n", entries.size());
    return 1;
  }
  std::vector<std::uint8_t> keys[2];
  for (std::size_t i = 0; i < 2; ++i) {
    const auto why = problem(entries[i], slots[i], keys[i]);
    if (!why.empty()) {
      std::printf("%s\n", why.c_str());
      return 1;
    }
  }
  if (keys[0] == keys[1]) {
    std::puts("the primary and the backup key are the same key");
    return 1;
  }
  return 0;
}
