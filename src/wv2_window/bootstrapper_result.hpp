// The result of one bootstrapper attempt and what the window shows after it.
// Pure, thread-safe.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

#include "wv2_window/prereq_screen.hpp"
#include "wv2_window/webview2_detect.hpp"

namespace tesmarind {

// The file could not be put in place, checked or started.
struct BootstrapperNotRun {
  bool operator==(const BootstrapperNotRun&) const = default;
};
// The bootstrapper ran to its end with this exit code.
struct BootstrapperEnded {
  std::uint32_t exitCode = 0;
  bool operator==(const BootstrapperEnded&) const = default;
};
using BootstrapperResult = std::variant<BootstrapperNotRun, BootstrapperEnded>;

enum class PrerequisiteOutcome : std::uint8_t { Usable, GaveUp };

// After an attempt: nothing when WebView2 is usable now, else the failure
// screen to show. The runtime is looked at again only when the bootstrapper
// ran; a usable runtime counts as success whatever the exit code.
std::optional<Screen> screenAfterAttempt(const BootstrapperResult& result,
                                         const std::function<WebView2Status()>& detect);

}  // namespace tesmarind
