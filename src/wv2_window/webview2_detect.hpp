// Is the WebView2 runtime installed and new enough? Decided from the records
// Edge Update keeps in the registry, without loading any WebView2 code.
// Stateless; called on the main thread.
#pragma once
#include <variant>

#include "procs/registry_access.hpp"
#include "wv2_window/runtime_version.hpp"

namespace tesmarind {

struct WebView2Missing {
  bool operator==(const WebView2Missing&) const = default;
};
struct WebView2Outdated {
  RuntimeVersion version;  // the highest found, shown to the user
  bool operator==(const WebView2Outdated&) const = default;
};
struct WebView2Usable {
  bool operator==(const WebView2Usable&) const = default;
};
using WebView2Status = std::variant<WebView2Missing, WebView2Outdated, WebView2Usable>;

// Reads all three locations (32-bit machine view, 64-bit machine view, per
// user) and judges the highest version found. Never fails: the worst is Missing.
WebView2Status detectWebView2(const RegistryAccess& registry);

}  // namespace tesmarind
