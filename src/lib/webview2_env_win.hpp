// Removes the WEBVIEW2_ variables from this process's environment. Main
// thread, before any other thread exists.
#pragma once
#include <expected>
#include <string>

namespace tesmarind {

// Collects every name first, then removes them in the order found. On a
// refusal: "cannot remove environment variable NAME: <system error text>".
std::expected<void, std::string> removeWebView2Variables();

}  // namespace tesmarind
