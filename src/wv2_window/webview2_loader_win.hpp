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
//
// How the page's host (lib/web_view_host_win.cpp, with the rules in
// lib/web_view_recovery.hpp) uses what is loaded here, and the runtime's
// documented behaviour each step follows:
// - Every new environment starts from a new load(): the registry names the
//   runtime's current version folder, and the client is loaded from there by
//   full path. CreateCoreWebView2Environment's documentation: after the
//   runtime is updated, new environments use the new version only once all
//   objects of the old browser process are released; a controller made in an
//   environment whose version folder is gone completes with
//   HRESULT_FROM_WIN32(ERROR_INVALID_STATE), and the app is to release it and
//   create a new environment. The start-up probe (version()) is the same
//   search, made once.
// - CreateCoreWebView2Controller may fail for passing reasons (a browser
//   process still starting or ending); its documentation recommends that an
//   app retrying it start again from a new environment, since an update may
//   have removed the version the old one used. The host does so after a short
//   pause, for both environment and controller failures, at most four
//   attempts per bring-up, and then shows the start failure.
// - ProcessFailed (COREWEBVIEW2_PROCESS_FAILED_KIND): BROWSER_PROCESS_EXITED
//   puts the web view into the closed state and "the app has to recreate a
//   new WebView" (a new environment, searched again); RENDER_PROCESS_EXITED
//   leaves the web view on an error page, to be recovered with Reload;
//   RENDER_PROCESS_UNRESPONSIVE "will run every few seconds until the process
//   becomes responsive again" and the app may navigate away (reload) to
//   recover, so it is never fatal; FRAME_RENDER_PROCESS_EXITED and the
//   utility, GPU and helper processes are restarted by the runtime itself.
// - ICoreWebView2Settings3::AreBrowserAcceleratorKeysEnabled defaults to TRUE
//   (F5, Ctrl+R, Alt+Left, Ctrl+P, Ctrl+F...); FALSE turns off the browser's
//   keys but not the host window's (Alt+F4) or editing keys. Settings5
//   IsPinchZoomEnabled and Settings6 IsSwipeNavigationEnabled default to TRUE;
//   ICoreWebView2Controller4::AllowExternalDrop defaults to TRUE. Each is set
//   only where QueryInterface finds the interface (an older runtime has not
//   got the feature either).
// - PermissionRequested without a handler shows the runtime's own prompt; the
//   handler sets COREWEBVIEW2_PERMISSION_STATE_DENY. DownloadStarting
//   (ICoreWebView2_4) without a handler downloads and shows the download
//   bar; the handler sets Cancel and Handled (no download UI).
// - MoveFocusRequested is raised when the focus leaves the web view by Tab
//   or Shift+Tab; the app moves it on itself and sets Handled: the page is the
//   window's only content, so it goes back in with the same reason. When the
//   host window is activated the focus does not follow into the web view by
//   itself: the host calls MoveFocus.
// - DefaultBackgroundColor: the documentation warns that the web view may
//   show a white background for a moment before the colour set through the
//   API applies (only the WEBVIEW2_DEFAULT_BACKGROUND_COLOR variable avoids
//   it, and the program removes every WEBVIEW2_ variable at start). So the
//   controller is made invisible (IsVisible FALSE) at once and shown when the
//   page's first navigation has completed (NavigationCompleted), on every
//   new web view and every reload.
// - ContentLoading is raised when a new document has committed, before any
//   of its scripts run: that is when the old document's listeners, answers
//   and events are dropped (not at NavigationStarting, which may still be
//   cancelled or leave the old document in place).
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
