// Variables whose name starts with "WEBVIEW2_" steer the web view behind the
// program's back (its data folder, browser arguments, runtime folder); they are
// removed at start so that neither the web view nor anything the program starts
// sees them. Pure; any thread.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tesmarind {

// The first 9 characters, with ASCII a-z folded to upper case, are "WEBVIEW2_".
bool isWebView2VariableName(std::u16string_view name);

// The names of the WEBVIEW2_ variables in an environment block
// ("name=value\0...\0\0"), in the order found. Entries whose name starts with
// "=" (the per-drive current folders) keep that "=" as part of the name.
std::vector<std::u16string> webView2VariableNames(std::u16string_view block);

}  // namespace tesmarind
