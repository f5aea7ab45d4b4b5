// Where the installed WebView2 runtime (Evergreen) keeps its client DLL, found
// the way the SDK's own loader finds it, so that the program needs no loader DLL
// beside the exe (a DLL there could be planted):
//
//  1. Edge Update records the runtime's version folder for loaders in the value
//     "EBWebView" of ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}, the
//     stable channel's client key (preview channels are never used). The
//     machine-wide record, in the 32-bit registry view, is read first; the
//     per-user record (HKEY_CURRENT_USER, which both views share) second.
//  2. The folder's last component is the runtime's version (for example
//     "...\Application\120.0.2210.91"). A version that does not parse, or is below the oldest
//     runtime the page runs on, makes that record unusable.
//  3. The client is "EBWebView\x64\EmbeddedBrowserWebView.dll" inside that
//     folder (this program is 64-bit). A record whose DLL is not there is
//     unusable. The first usable record wins.
//
// The client DLL is then loaded by that full path only, and its export
// CreateWebViewEnvironmentWithOptionsInternal makes the environment (see
// webview2_loader_win.hpp). Pure apart from the two ports; any thread.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "procs/registry_access.hpp"
#include "wv2_window/runtime_version.hpp"

namespace tesmarind {

struct RuntimeClient {
  std::string version;    // as the folder names it, e.g. "120.0.2210.91"
  std::string clientDll;  // full path
};

// The client DLL inside a runtime version folder.
std::string clientDllPath(std::string_view versionFolder);

using IsFile = std::function<bool(const std::string& path)>;

// The runtime the program would use, or nothing when no record is usable.
std::optional<RuntimeClient> findRuntimeClient(const RegistryAccess& registry, const IsFile& isFile);

}  // namespace tesmarind
