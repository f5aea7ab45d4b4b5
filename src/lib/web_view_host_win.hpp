// The page's host on Windows: the application window (host_window_win.hpp)
// with a WebView2 controller filling it, made through the program's own loader
// with the page's browser arguments and its user data folder
// (%LOCALAPPDATA%\com.dunmarrow.tesmarindsetup). The web view shows the page
// from the embedded assets on the program's own origin (page_answers.hpp), gets
// the script interface at document creation and talks to the program through
// the bridge (page_bridge.hpp) over web messages. It refuses navigation away
// from the page's origin and new windows, has no context menu, dev tools,
// status bar or zoom, and a transparent background. When its browser process
// fails it comes back once with the page; a second failure is a start failure.
//
// Threads: everything runs on the UI thread (the one that calls open() and
// run()); publish() and requestExit() may be called from any thread and post
// to it. Handlers the runtime still holds after the host is gone do nothing.
#pragma once
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "common/handles_win.hpp"
#include "common/webview2_win.hpp"
#include "lib/asset_table.hpp"
#include "lib/host_window_win.hpp"
#include "lib/page_bridge.hpp"
#include "lib/page_host.hpp"
#include "lib/ui_mailbox_win.hpp"
#include "wv2_window/webview2_loader_win.hpp"

namespace tesmarind {

class WebViewHost final : public PageHost, private PageWindow {
 public:
  // `owner` is told the window's handle when it exists and null when it goes
  // (the folder dialog is owned by it).
  WebViewHost(ShellBackend& backend, AssetTable assets, std::shared_ptr<std::atomic<HWND>> owner);
  ~WebViewHost() override;

  Result<void, std::string> open(std::function<void(std::string text)> failed) override;
  void publish(std::string_view channel, const nlohmann::json& payload) override;
  void requestExit(int code) override;
  int run() override;

 private:
  // PageWindow, from the bridge (any thread): posted to the UI thread.
  void minimize() override;
  void startDragging() override;
  void close() override;

  void onPosted(UINT message);
  void startWebView();
  HRESULT onEnvironment(HRESULT result, ICoreWebView2Environment* environment);
  HRESULT onController(HRESULT result, ICoreWebView2Controller* controller);
  HRESULT configure();
  HRESULT addHandlers();
  void answerRequest(ICoreWebView2WebResourceRequestedEventArgs* args);
  void receiveMessage(ICoreWebView2WebMessageReceivedEventArgs* args);
  void browserFailed(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
  void placeWebView(RECT client, double scale);
  void dropWebView();
  void fail(const std::string& text);
  void deliverMessages();

  ShellBackend& backend_;
  AssetTable assets_;
  std::shared_ptr<std::atomic<HWND>> owner_;
  std::function<void(std::string)> failed_;
  bool failureReported_ = false;
  std::shared_ptr<UiMailbox> mailbox_;
  std::unique_ptr<HostWindow> window_;
  std::optional<WebView2Runtime> runtime_;
  Microsoft::WRL::ComPtr<ICoreWebView2Environment> environment_;
  Microsoft::WRL::ComPtr<ICoreWebView2Controller> controller_;
  Microsoft::WRL::ComPtr<ICoreWebView2> webView_;
  // Bumped whenever the web view is dropped, so that a late completion of an
  // older attempt is ignored.
  unsigned generation_ = 0;
  unsigned browserFailures_ = 0;
  UniqueComApartment com_;
  std::atomic<int> exitCode_{-1};
  // Cleared when the host goes; handlers the runtime holds check it first.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // Last: destroyed first, so that its close decision ends before the rest.
  std::unique_ptr<PageBridge> bridge_;
};

}  // namespace tesmarind
