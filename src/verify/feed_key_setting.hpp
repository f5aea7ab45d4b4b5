// The feed-key setting as the build takes it, "<primary>:<base64>,<backup>:<base64>",
// read with the program's own Base64 and curve code. The build's configuration
// refuses a setting this refuses, and the publisher's tool reads its keys with
// it, so both accept exactly the same key lists. Pure, thread-safe.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "verify/feed_key.hpp"

namespace tesmarind {

// The two keys, primary first; or why the setting can never verify a release
// ("the backup key is not 32 bytes in padded Base64", ...).
Result<std::vector<FeedKey>, std::string> readFeedKeySetting(std::string_view setting);

}  // namespace tesmarind
