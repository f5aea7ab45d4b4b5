#include "wv2_window/webview2_loader_win.hpp"

#include "common/handles_win.hpp"
#include "common/wide_win.hpp"
#include "procs/registry_access_win.hpp"
#include "wv2_window/runtime_client.hpp"

namespace tesmarind {
namespace {

// The runtime kind the client's export takes: the installed (Evergreen) runtime.
constexpr int installedRuntime = 0;

bool isFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(toWide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::expected<WebView2Runtime, std::uint32_t> WebView2Runtime::load() {
  const auto client = findRuntimeClient(WinRegistryAccess(), isFile);
  if (!client) return std::unexpected(static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
  // By full path: the DLL's own imports come from its folder and system32,
  // never from the exe's folder or the current directory.
  UniqueModule module(LoadLibraryExW(toWide(client->clientDll).c_str(), nullptr,
                                     LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32));
  if (!module) return std::unexpected(static_cast<std::uint32_t>(GetLastError()));
  WebView2Runtime runtime;
  runtime.version_ = client->version;
  runtime.create_ = reinterpret_cast<CreateEnvironment>(
      reinterpret_cast<void*>(GetProcAddress(module.get(), "CreateWebViewEnvironmentWithOptionsInternal")));
  if (runtime.create_ == nullptr) return std::unexpected(static_cast<std::uint32_t>(ERROR_PROC_NOT_FOUND));
  module.release();  // loaded for the rest of the process: the runtime's objects run its code
  return runtime;
}

HRESULT WebView2Runtime::createEnvironment(const std::wstring& userDataFolder, ICoreWebView2EnvironmentOptions* options,
                                           ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) const {
  return create_(true, installedRuntime, userDataFolder.c_str(), options, handler);
}

}  // namespace tesmarind
