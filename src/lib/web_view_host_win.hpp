// The page's host on Windows: the application window (host_window_win.hpp)
// with a WebView2 controller filling it, made through the program's own loader
// with the page's browser arguments and its user data folder
// (%LOCALAPPDATA%\com.dunmarrow.tesmarindsetup). The web view shows the page
// from the embedded assets on the program's own origin (page_answers.hpp), gets
// the script interface at document creation and talks to the program through
// the bridge (page_bridge.hpp) over web messages. It refuses navigation away
// from the page's origin and new windows, has no context menu, dev tools,
// status bar, zoom, browser keys, pinch zoom, swipe navigation or drop, and a
// transparent background; it denies every permission and cancels every
// download. The web view is shown once the page's first navigation has
// completed (the runtime paints it white before that), and the keyboard goes
// into it whenever the window is activated, and back into it when a Tab
// leaves the page's last control.
//
// Each document has a bridge of its own: when a new document commits, its
// predecessor's listeners are gone and its late answers and events are
// dropped (ui_mailbox_win.hpp). Process failures, creation retries and their
// bounds follow web_view_recovery.hpp; past the bound the start failure waits
// until a close is allowed (never while the launcher's installer runs). The
// window is destroyed only after an allowed close or an exit the program
// asked for, whatever message arrives.
//
// Threads: everything runs on the UI thread (the one that calls open() and
// run()); publish() and requestExit() may be called from any thread and post
// to it. Handlers the runtime still holds after the host is gone do nothing.
#pragma once
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/handles_win.hpp"
#include "common/webview2_win.hpp"
#include "lib/asset_table.hpp"
#include "lib/host_window_win.hpp"
#include "lib/page_bridge.hpp"
#include "lib/page_host.hpp"
#include "lib/web_view_recovery.hpp"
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
  void onTimer(UINT_PTR id);
  void bringUp();
  void startWebView();
  void createController();
  void creationFailed(HRESULT result);
  HRESULT onEnvironment(HRESULT result, ICoreWebView2Environment* environment);
  HRESULT onController(HRESULT result, ICoreWebView2Controller* controller);
  HRESULT configure();
  void turnOffBrowserFeatures(ICoreWebView2Settings* settings);
  HRESULT addHandlers();
  void addRefusals();
  void addDocumentHandlers();
  void answerRequest(ICoreWebView2WebResourceRequestedEventArgs* args);
  void receiveMessage(ICoreWebView2WebMessageReceivedEventArgs* args);
  void processFailed(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
  void recover(Recovery recovery);
  void giveUp(const std::string& text);
  void lost(const std::string& text);
  void showPage();
  void focusPage();
  void placeWebView(RECT client, double scale);
  void dropWebView();
  void newDocument();
  std::shared_ptr<PageBridge> bridge();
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
  ProcessFailurePolicy failures_;
  // Failures the runtime reported, handled from the loop (UI thread only).
  std::deque<std::uint32_t> reportedFailures_;
  CreationPolicy creation_;
  // Whether this web view's page has completed its first navigation (it is
  // shown only then).
  bool pageShown_ = false;
  // Whether a page has been up: losing it later waits for an allowed close.
  bool everShown_ = false;
  // Set when the page cannot come back: the start failure that waits for an
  // allowed close.
  std::optional<std::string> pendingFailure_;
  UniqueComApartment com_;
  std::atomic<int> exitCode_{-1};
  // Set by an allowed close decision; the window's private close message does
  // nothing without it.
  std::atomic<bool> closeAllowed_{false};
  // Cleared when the host goes; handlers the runtime holds check it first.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // Last: destroyed first, so that its close decision ends before the rest.
  // The current document's bridge (replaced on the UI thread; publish() reads
  // it from any thread).
  std::mutex bridgeMutex_;
  std::shared_ptr<PageBridge> bridge_;
};

}  // namespace tesmarind
