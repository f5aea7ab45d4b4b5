#include "wv2_window/webview2_detect.hpp"

#include <array>
#include <optional>
#include <string>

namespace tesmarind {
namespace {

const std::string clientKey = "Microsoft\\EdgeUpdate\\Clients\\" + std::string(runtimeClientId);

struct Location {
  InstallScope scope;
  std::string_view prefix;
};

// Read in this order; every one is read, since the highest counts.
constexpr std::array<Location, 3> locations = {{
    {InstallScope::AllUsers, "SOFTWARE\\WOW6432Node\\"},
    {InstallScope::AllUsers, "SOFTWARE\\"},
    {InstallScope::CurrentUser, "Software\\"},
}};

}  // namespace

WebView2Status detectWebView2(const RegistryAccess& registry) {
  std::optional<RuntimeVersion> highest;
  for (const auto& loc : locations) {
    const auto text = registry.readString(loc.scope, std::string(loc.prefix) + std::string(clientKey), "pv");
    if (!text) continue;
    const auto version = parseRuntimeVersion(*text);
    if (version && (!highest || *version > *highest)) highest = version;
  }
  if (!highest) return WebView2Missing{};
  if (*highest < minimumRuntimeVersion) return WebView2Outdated{*highest};
  return WebView2Usable{};
}

}  // namespace tesmarind
