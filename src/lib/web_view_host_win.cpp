#include "lib/web_view_host_win.hpp"

#include <shlwapi.h>

#include "common/handles_win.hpp"
#include "common/startup_trace.hpp"
#include "common/system_error.hpp"
#include "common/wide_win.hpp"
#include "lib/app_identity.hpp"
#include "lib/environment_options_win.hpp"
#include "lib/page_answers.hpp"
#include "lib/page_origin.hpp"
#include "lib/shell_script.hpp"
#include "net/winhttp_companions_win.hpp"
#include "procs/system_folders_win.hpp"

namespace tesmarind {
namespace {

using Microsoft::WRL::ComPtr;

enum : UINT {
  deliverMessage = HostWindow::firstPostedMessage,
  minimizeMessage,
  dragMessage,
  closeMessage,
  exitMessage,
  browserFailedMessage,
};

// Text the runtime hands out (freed with CoTaskMemFree by its owner).
using TaskText = UniqueTaskMemory<LPWSTR>;
std::string utf8(const TaskText& text) { return text ? fromWide(text.get()) : std::string(); }

std::string webViewFailure(HRESULT code) { return "WebView2: " + systemErrorText(static_cast<std::uint32_t>(code)); }

}  // namespace

WebViewHost::WebViewHost(ShellBackend& backend, AssetTable assets, std::shared_ptr<std::atomic<HWND>> owner)
    : backend_(backend),
      assets_(assets),
      owner_(std::move(owner)),
      mailbox_(std::make_shared<UiMailbox>(deliverMessage)),
      bridge_(std::make_unique<PageBridge>(backend_, static_cast<PageWindow&>(*this), mailbox_)) {}

WebViewHost::~WebViewHost() {
  *alive_ = false;
  bridge_.reset();  // a running close decision ends first
  mailbox_->detach();
  dropWebView();
  window_.reset();
  com_.reset();  // after every COM object of this thread has gone
}

Result<void, std::string> WebViewHost::open(std::function<void(std::string text)> failed) {
  failed_ = std::move(failed);
  // The web view lives in a single-threaded apartment on this thread.
  com_.reset(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)));
  TESMARIND_TRACE("COM initialised");
  HostWindow::Events events;
  events.closeRequested = [this] { bridge_->requestClose(); };
  events.resized = [this](RECT client, double scale) { placeWebView(client, scale); };
  events.visibility = [this](bool visible) {
    if (controller_) controller_->put_IsVisible(visible ? TRUE : FALSE);
  };
  events.moved = [this] {
    if (controller_) controller_->NotifyParentWindowPositionChanged();
  };
  events.focused = [this] {
    if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  };
  events.posted = [this](UINT message, WPARAM, LPARAM) { onPosted(message); };
  events.destroyed = [this] {
    mailbox_->detach();
    owner_->store(nullptr);
    dropWebView();
    int unset = -1;  // an ordinary close ends with 0
    exitCode_.compare_exchange_strong(unset, 0);
    PostQuitMessage(0);
  };
  auto window = HostWindow::create(std::move(events));
  if (!window) return std::unexpected(window.error());
  window_ = std::move(*window);
  mailbox_->attach(window_->handle());
  owner_->store(window_->handle());
  startWebView();
  return {};
}

void WebViewHost::fail(const std::string& text) {
  dropWebView();
  if (failureReported_) return;
  failureReported_ = true;
  if (failed_) failed_(text);
}

void WebViewHost::startWebView() {
  const unsigned generation = ++generation_;
  if (!runtime_) {
    auto runtime = WebView2Runtime::load();
    if (!runtime) return fail("WebView2: " + systemErrorText(runtime.error()));
    runtime_ = std::move(*runtime);
  }
  const std::string localData = localAppDataFolder();
  // Without it the runtime would keep its data beside the exe.
  if (localData.empty()) return fail("WebView2: the local application-data folder is not available");
  const std::wstring userData = toWide(localData + "\\" + std::string(applicationId));
  auto options = makeCom<EnvironmentOptions>(toWide(webViewArguments), TESMARIND_WEBVIEW2_TARGET_VERSION);
  auto done = comCallback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [this, alive = alive_, generation](HRESULT result, ICoreWebView2Environment* environment) {
        if (!*alive || generation != generation_) return S_OK;
        return onEnvironment(result, environment);
      });
  TESMARIND_TRACE("environment asked");
  if (const HRESULT hr = runtime_->createEnvironment(userData, options.Get(), done.Get()); FAILED(hr))
    fail(webViewFailure(hr));
  loadWinHttpCompanions();  // while the browser starts: off the first request's path
}

HRESULT WebViewHost::onEnvironment(HRESULT result, ICoreWebView2Environment* environment) {
  if (FAILED(result) || environment == nullptr) {
    fail(webViewFailure(FAILED(result) ? result : E_POINTER));
    return S_OK;
  }
  environment_ = environment;
  TESMARIND_TRACE("environment created");
  const unsigned generation = generation_;
  auto done = comCallback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      [this, alive = alive_, generation](HRESULT made, ICoreWebView2Controller* controller) {
        if (!*alive || generation != generation_) return S_OK;
        return onController(made, controller);
      });
  if (const HRESULT hr = environment_->CreateCoreWebView2Controller(window_->handle(), done.Get()); FAILED(hr))
    fail(webViewFailure(hr));
  return S_OK;
}

HRESULT WebViewHost::onController(HRESULT result, ICoreWebView2Controller* controller) {
  if (FAILED(result) || controller == nullptr) {
    fail(webViewFailure(FAILED(result) ? result : E_POINTER));
    return S_OK;
  }
  controller_ = controller;
  TESMARIND_TRACE("controller created");
  HRESULT hr = controller_->get_CoreWebView2(&webView_);
  if (SUCCEEDED(hr)) hr = configure();
  if (SUCCEEDED(hr)) hr = addHandlers();
  if (FAILED(hr)) {
    fail(webViewFailure(hr));
    return S_OK;
  }
  // The interface must exist before the page's first script runs.
  const unsigned generation = generation_;
  auto added = comCallback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
      [this, alive = alive_, generation](HRESULT scriptAdded, LPCWSTR) {
        if (!*alive || generation != generation_ || !webView_) return S_OK;
        TESMARIND_TRACE("navigation asked");
        const HRESULT shown = FAILED(scriptAdded) ? scriptAdded : webView_->Navigate(toWide(pageAddress()).c_str());
        if (FAILED(shown)) fail(webViewFailure(shown));
        return S_OK;
      });
  hr = webView_->AddScriptToExecuteOnDocumentCreated(toWide(shellScript()).c_str(), added.Get());
  if (FAILED(hr)) fail(webViewFailure(hr));
  return S_OK;
}

HRESULT WebViewHost::configure() {
  ComPtr<ICoreWebView2Settings> settings;
  HRESULT hr = webView_->get_Settings(&settings);
  if (FAILED(hr)) return hr;
  settings->put_AreDefaultContextMenusEnabled(FALSE);
  settings->put_AreDevToolsEnabled(FALSE);
  settings->put_IsStatusBarEnabled(FALSE);
  settings->put_IsZoomControlEnabled(FALSE);
  // The page's transparent corners show through the window.
  ComPtr<ICoreWebView2Controller2> controller2;
  if (SUCCEEDED(controller_.As(&controller2))) controller2->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{0, 0, 0, 0});
  // The window follows its monitor's scale and tells the web view.
  ComPtr<ICoreWebView2Controller3> controller3;
  if (SUCCEEDED(controller_.As(&controller3))) controller3->put_ShouldDetectMonitorScaleChanges(FALSE);
  placeWebView(window_->clientRect(), window_->scale());
  controller_->put_IsVisible(IsIconic(window_->handle()) ? FALSE : TRUE);
  controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  for (std::string_view origin : {pageOrigin, ipcOrigin}) {
    hr = webView_->AddWebResourceRequestedFilter(toWide(std::string(origin) + "/*").c_str(),
                                                 COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT WebViewHost::addHandlers() {
  EventRegistrationToken token{};
  auto alive = alive_;
  HRESULT hr = webView_->add_WebResourceRequested(
      comCallback<ICoreWebView2WebResourceRequestedEventHandler>([this, alive](
                                                                     ICoreWebView2*,
                                                                     ICoreWebView2WebResourceRequestedEventArgs* args) {
        if (*alive) answerRequest(args);
        return S_OK;
      }).Get(),
      &token);
  if (SUCCEEDED(hr))
    hr = webView_->add_WebMessageReceived(
        comCallback<ICoreWebView2WebMessageReceivedEventHandler>([this, alive](
                                                                     ICoreWebView2*,
                                                                     ICoreWebView2WebMessageReceivedEventArgs* args) {
          if (*alive) receiveMessage(args);
          return S_OK;
        }).Get(),
        &token);
  if (SUCCEEDED(hr))
    hr = webView_->add_NavigationStarting(
        comCallback<ICoreWebView2NavigationStartingEventHandler>([this, alive](
                                                                     ICoreWebView2*,
                                                                     ICoreWebView2NavigationStartingEventArgs* args) {
          if (!*alive) return S_OK;
          TaskText uri;
          // Only the page's own documents are shown; anything else is refused.
          if (FAILED(args->get_Uri(uri.put())) || !isOnOrigin(utf8(uri), pageOrigin)) return args->put_Cancel(TRUE);
          TESMARIND_TRACE("navigation started");
          bridge_->documentReset();
          return S_OK;
        }).Get(),
        &token);
  if (SUCCEEDED(hr))
    hr = webView_->add_NewWindowRequested(
        comCallback<ICoreWebView2NewWindowRequestedEventHandler>([](ICoreWebView2*,
                                                                    ICoreWebView2NewWindowRequestedEventArgs* args) {
          // Handled without a new window: window.open gives null.
          return args->put_Handled(TRUE);
        }).Get(),
        &token);
  if (SUCCEEDED(hr))
    hr = webView_->add_WindowCloseRequested(
        comCallback<ICoreWebView2WindowCloseRequestedEventHandler>([this, alive](ICoreWebView2*, IUnknown*) {
          if (*alive) bridge_->requestClose();
          return S_OK;
        }).Get(),
        &token);
  if (SUCCEEDED(hr))
    hr = webView_->add_ProcessFailed(
        comCallback<ICoreWebView2ProcessFailedEventHandler>([this, alive](ICoreWebView2*,
                                                                          ICoreWebView2ProcessFailedEventArgs* args) {
          COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
          if (*alive && SUCCEEDED(args->get_ProcessFailedKind(&kind))) browserFailed(kind);
          return S_OK;
        }).Get(),
        &token);
  return hr;
}

void WebViewHost::answerRequest(ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  TaskText uri;
  TaskText method;
  if (FAILED(args->get_Request(&request)) || FAILED(request->get_Uri(uri.put())) ||
      FAILED(request->get_Method(method.put())) || !environment_)
    return;
  TESMARIND_TRACE("page request");
  const PageAnswer answer = answerPageRequest(assets_, utf8(method), utf8(uri));
  ComPtr<IStream> body;
  body.Attach(
      SHCreateMemStream(reinterpret_cast<const BYTE*>(answer.body.data()), static_cast<UINT>(answer.body.size())));
  ComPtr<ICoreWebView2WebResourceResponse> response;
  if (SUCCEEDED(environment_->CreateWebResourceResponse(body.Get(), answer.status, toWide(answer.reason).c_str(),
                                                        toWide(headerLines(answer)).c_str(), &response)))
    args->put_Response(response.Get());
}

void WebViewHost::receiveMessage(ICoreWebView2WebMessageReceivedEventArgs* args) {
  TaskText source;
  TaskText text;
  // The page posts its calls as text; anything else is not a call.
  if (FAILED(args->get_Source(source.put())) || args->TryGetWebMessageAsString(text.put()) != S_OK) return;
  bridge_->receive(utf8(source), utf8(text));
}

void WebViewHost::browserFailed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  // Only a lost browser or page process takes the page with it; the runtime
  // brings other helper processes back itself.
  if (kind != COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED &&
      kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED &&
      kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE)
    return;
  // Not from inside the runtime's own event: the web view is replaced from the loop.
  mailbox_->post(browserFailedMessage);
}

void WebViewHost::placeWebView(RECT client, double scale) {
  if (!controller_) return;
  ComPtr<ICoreWebView2Controller3> controller3;
  if (SUCCEEDED(controller_.As(&controller3))) controller3->put_RasterizationScale(scale);
  controller_->put_Bounds(client);
}

void WebViewHost::dropWebView() {
  ++generation_;
  if (controller_) controller_->Close();
  webView_.Reset();
  controller_.Reset();
  environment_.Reset();
}

void WebViewHost::deliverMessages() {
  TESMARIND_TRACE("messages posted to the page");
  std::string message;
  while (mailbox_->take(message))
    if (webView_) webView_->PostWebMessageAsJson(toWide(message).c_str());
}

void WebViewHost::onPosted(UINT message) {
  switch (message) {
    case deliverMessage:
      deliverMessages();
      break;
    case minimizeMessage:
      window_->minimize();
      break;
    case dragMessage:
      window_->startDragging();
      break;
    case closeMessage:
    case exitMessage:
      window_->destroy();
      break;
    case browserFailedMessage:
      if (++browserFailures_ > 1) return fail("WebView2: the web view's browser process failed again");
      dropWebView();
      bridge_->documentReset();
      startWebView();
      break;
    default:
      break;
  }
}

void WebViewHost::publish(std::string_view channel, const nlohmann::json& payload) {
  bridge_->publish(channel, payload);
}

void WebViewHost::minimize() { mailbox_->post(minimizeMessage); }
void WebViewHost::startDragging() { mailbox_->post(dragMessage); }
void WebViewHost::close() { mailbox_->post(closeMessage); }

void WebViewHost::requestExit(int code) {
  int unset = -1;
  exitCode_.compare_exchange_strong(unset, code);
  // Without a window there is no loop to end: run() sees the code first. (A
  // quit message left in the queue would end the start-failure screen's loop.)
  mailbox_->post(exitMessage);
}

int WebViewHost::run() {
  if (exitCode_.load() < 0 && window_) {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  const int code = exitCode_.load();
  return code < 0 ? 0 : code;
}

}  // namespace tesmarind
