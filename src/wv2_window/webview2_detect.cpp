/*
 * Judges the WebView2 runtime by the highest version recorded in the registry locations, then
 * compares that one with the minimum.
 */
#include "wv2_window/webview2_detect.hpp"

#include <array>
#include <optional>
#include <string>

namespace tesmarind {
namespace {

const std::string clientKey = "Microsoft\\EdgeUpdate\\Clients\\" + std::string(runtimeClientId);

// Read in this order; every one is read, since the highest counts.
constexpr std::array<EdgeUpdateRoot, 3> locations = {machineRoot32, machineRoot, userRoot};

}  // namespace

WebView2Status detectWebView2(const RegistryAccess& registry) {
  std::optional<RuntimeVersion> highest;
  for (const auto& loc : locations) {
    const auto text = registry.readString(loc.scope, std::string(loc.prefix) + std::string(clientKey), "pv");
    if (!text) continue;
    const auto version = parseRuntimeVersion(*text);
    // Text that does not parse is skipped like a missing value, so one bad record cannot hide a
    // good one elsewhere.
    if (version && (!highest || *version > *highest)) highest = version;
  }
  if (!highest) return WebView2Missing{};
  if (*highest < minimumRuntimeVersion) return WebView2Outdated{*highest};
  return WebView2Usable{};
}

}  // namespace tesmarind
