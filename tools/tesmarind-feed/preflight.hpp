// tesmarind-feed preflight: fetches a published release as every installed
// client would and says whether a client would install it. Exit 0: it would
// install; 1: it would refuse (the verdict says why); 2: bad arguments.
#pragma once
#include <span>
#include <string_view>

namespace tesmarind::feedtool {

int preflight(std::span<const std::string_view> args);

}  // namespace tesmarind::feedtool
