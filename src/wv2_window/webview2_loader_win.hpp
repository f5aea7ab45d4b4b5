// The program's own WebView2 loader. The SDK's loader is a static library MinGW
// cannot link, and its DLL form beside the exe could be planted; so the
// installed runtime's client DLL is found from Edge Update's records (the rule
// is written down in runtime_client.hpp) and loaded by its full path only, its
// own dependencies from its folder and the system folder. The same search
// answers the start-up probe, so a probe that succeeds means the page's web
// view can be made.
//
// The client stays loaded for the life of the process: objects it made may
// outlive any owner here. Load on any thread; createEnvironment on the UI
// thread (COM apartment), whose message loop then receives the completion.
#pragma once
#include <cstdint>
#include <expected>
#include <string>

#include "common/webview2_win.hpp"

namespace tesmarind {

class WebView2Runtime {
 public:
  // Finds and loads the runtime's client. The failure is a system error code:
  // ERROR_FILE_NOT_FOUND when no runtime is installed, the loader's error when
  // the DLL cannot be loaded, ERROR_PROC_NOT_FOUND when it lacks the export.
  static std::expected<WebView2Runtime, std::uint32_t> load();

  // The runtime's version, as GetAvailableCoreWebView2BrowserVersionString gives it.
  const std::string& version() const { return version_; }

  // Starts making an environment with this user data folder and options; the
  // handler is called later on this thread.
  HRESULT createEnvironment(const std::wstring& userDataFolder, ICoreWebView2EnvironmentOptions* options,
                            ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) const;

 private:
  using CreateEnvironment = HRESULT(STDMETHODCALLTYPE*)(bool checkRunningInstance, int runtimeType,
                                                        PCWSTR userDataFolder, IUnknown* options,
                                                        ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
  std::string version_;
  CreateEnvironment create_ = nullptr;
};

}  // namespace tesmarind
