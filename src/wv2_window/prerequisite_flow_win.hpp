// The prerequisite flow as the process entry runs it on Windows: the real
// window, the carried bootstrapper written into work folders under
// `workBase`, the program runner and the registry. Main thread only.
#pragma once
#include <cstddef>
#include <span>
#include <string_view>

#include "wv2_window/prereq_assets.hpp"
#include "wv2_window/prerequisite_flow.hpp"

namespace tesmarind {

// `status` is Missing or Outdated; `bootstrapper` is the carried program.
PrerequisiteOutcome prerequisiteFlow(const WebView2Status& status, UiLanguage lang, std::string_view workBase,
                                     const PrereqAssets& assets, std::span<const std::byte> bootstrapper);

}  // namespace tesmarind
