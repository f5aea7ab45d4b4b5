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
  processFailedMessage,
};

enum : UINT_PTR {
  creationTimer = 1,  // the pause before another creation attempt
  endTimer,           // asks again, while a start failure waits, whether the window may close
};
constexpr unsigned endRetryMs = 1000;

// Text the runtime hands out (freed with CoTaskMemFree by its owner).
using TaskText = UniqueTaskMemory<LPWSTR>;
// A null text becomes an empty string, so callers need no check of their own.
std::string utf8(const TaskText& text) { return text ? fromWide(text.get()) : std::string(); }

std::string webViewFailure(HRESULT code) { return "WebView2: " + systemErrorText(static_cast<std::uint32_t>(code)); }

}  // namespace

WebViewHost::WebViewHost(ShellBackend& backend, AssetTable assets, std::shared_ptr<std::atomic<HWND>> owner)
    : backend_(backend),
      assets_(assets),
      owner_(std::move(owner)),
      mailbox_(std::make_shared<UiMailbox>(deliverMessage)) {
  newDocument();
}

WebViewHost::~WebViewHost() {
  *alive_ = false;
  {
    std::lock_guard lock(bridgeMutex_);
    bridge_.reset();  // a running close decision ends first
  }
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
  events.closeRequested = [this] { bridge()->requestClose(); };
  events.resized = [this](RECT client, double scale) { placeWebView(client, scale); };
  events.visibility = [this](bool visible) {
    if (controller_ && pageShown_) controller_->put_IsVisible(visible ? TRUE : FALSE);
  };
  events.moved = [this] {
    if (controller_) controller_->NotifyParentWindowPositionChanged();
  };
  events.focused = [this] { focusPage(); };
  events.activated = [this] { focusPage(); };
  events.timer = [this](UINT_PTR id) { onTimer(id); };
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
  bringUp();
  return {};
}

std::shared_ptr<PageBridge> WebViewHost::bridge() {
  std::lock_guard lock(bridgeMutex_);
  return bridge_;
}

void WebViewHost::newDocument() {
  auto next = std::make_shared<PageBridge>(backend_, static_cast<PageWindow&>(*this), mailbox_->newDocument());
  std::shared_ptr<PageBridge> previous;
  {
    std::lock_guard lock(bridgeMutex_);
    previous = std::exchange(bridge_, std::move(next));
  }
  // Dropped outside the lock: a close decision it still runs is waited for.
}

// The web view is dropped on each call, but the callback hears only the first failure.
void WebViewHost::fail(const std::string& text) {
  dropWebView();
  if (failureReported_) return;
  failureReported_ = true;
  if (failed_) failed_(text);
}

void WebViewHost::giveUp(const std::string& text) {
  dropWebView();
  newDocument();  // nothing of the gone page is delivered any more
  if (pendingFailure_) return;
  // The start failure ends the program, which must not happen while the
  // launcher's installer runs: it waits for a close the program allows
  // (which also stops a run that has not started the installer yet).
  pendingFailure_ = text;
  bridge()->requestClose();
  if (window_) window_->setTimer(endTimer, endRetryMs);
}

void WebViewHost::lost(const std::string& text) {
  // Before the first page, nothing can be running yet.
  if (everShown_) return giveUp(text);
  fail(text);
}

void WebViewHost::bringUp() {
  creation_.start();
  startWebView();
}

void WebViewHost::startWebView() {
  const unsigned generation = ++generation_;
  pageShown_ = false;
  if (!runtime_) {
    // Searched again for every new environment: an update may have replaced
    // the version the program started with.
    auto runtime = WebView2Runtime::load();
    if (!runtime) return lost("WebView2: " + systemErrorText(runtime.error()));
    runtime_ = std::move(*runtime);
  }
  const std::string localData = localAppDataFolder();
  // Without it the runtime would keep its data beside the exe.
  if (localData.empty()) return lost("WebView2: the local application-data folder is not available");
  const std::wstring userData = toWide(localData + "\\" + std::string(applicationId));
  auto options = makeCom<EnvironmentOptions>(toWide(webViewArguments), TESMARIND_WEBVIEW2_TARGET_VERSION);
  auto done = comCallback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [this, alive = alive_, generation](HRESULT result, ICoreWebView2Environment* environment) {
        if (!*alive || generation != generation_) return S_OK;
        return onEnvironment(result, environment);
      });
  TESMARIND_TRACE("environment asked");
  if (const HRESULT hr = runtime_->createEnvironment(userData, options.Get(), done.Get()); FAILED(hr))
    creationFailed(hr);
  loadWinHttpCompanions();  // while the browser starts: off the first request's path
}

void WebViewHost::creationFailed(HRESULT result) {
  const auto pause = creation_.failed();
  if (!pause) return lost(webViewFailure(result));
  // From a new search and a new environment, after a pause.
  dropWebView();
  runtime_.reset();
  window_->setTimer(creationTimer, static_cast<unsigned>(pause->count()));
}

HRESULT WebViewHost::onEnvironment(HRESULT result, ICoreWebView2Environment* environment) {
  if (FAILED(result) || environment == nullptr) {
    creationFailed(FAILED(result) ? result : E_POINTER);
    return S_OK;
  }
  environment_ = environment;
  TESMARIND_TRACE("environment created");
  createController();
  return S_OK;
}

void WebViewHost::createController() {
  const unsigned generation = generation_;
  auto done = comCallback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      [this, alive = alive_, generation](HRESULT made, ICoreWebView2Controller* controller) {
        if (!*alive || generation != generation_) return S_OK;
        return onController(made, controller);
      });
  if (const HRESULT hr = environment_->CreateCoreWebView2Controller(window_->handle(), done.Get()); FAILED(hr))
    creationFailed(hr);
}

HRESULT WebViewHost::onController(HRESULT result, ICoreWebView2Controller* controller) {
  if (FAILED(result) || controller == nullptr) {
    creationFailed(FAILED(result) ? result : E_POINTER);
    return S_OK;
  }
  controller_ = controller;
  TESMARIND_TRACE("controller created");
  HRESULT hr = controller_->get_CoreWebView2(&webView_);
  if (SUCCEEDED(hr)) hr = configure();
  if (SUCCEEDED(hr)) hr = addHandlers();
  if (FAILED(hr)) {
    lost(webViewFailure(hr));
    return S_OK;
  }
  // The interface must exist before the page's first script runs.
  const unsigned generation = generation_;
  auto added = comCallback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
      [this, alive = alive_, generation](HRESULT scriptAdded, LPCWSTR) {
        if (!*alive || generation != generation_ || !webView_) return S_OK;
        TESMARIND_TRACE("navigation asked");
        const HRESULT shown = FAILED(scriptAdded) ? scriptAdded : webView_->Navigate(toWide(pageAddress()).c_str());
        if (FAILED(shown)) lost(webViewFailure(shown));
        return S_OK;
      });
  hr = webView_->AddScriptToExecuteOnDocumentCreated(toWide(shellScript()).c_str(), added.Get());
  if (FAILED(hr)) lost(webViewFailure(hr));
  return S_OK;
}

HRESULT WebViewHost::configure() {
  // Hidden until the page has painted: a new web view shows white first.
  controller_->put_IsVisible(FALSE);
  ComPtr<ICoreWebView2Settings> settings;
  HRESULT hr = webView_->get_Settings(&settings);
  if (FAILED(hr)) return hr;
  settings->put_AreDefaultContextMenusEnabled(FALSE);
  settings->put_AreDevToolsEnabled(FALSE);
  settings->put_IsStatusBarEnabled(FALSE);
  settings->put_IsZoomControlEnabled(FALSE);
  turnOffBrowserFeatures(settings.Get());
  // The page's transparent corners show through the window.
  ComPtr<ICoreWebView2Controller2> controller2;
  if (SUCCEEDED(controller_.As(&controller2))) controller2->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{0, 0, 0, 0});
  // The window follows its monitor's scale and tells the web view.
  ComPtr<ICoreWebView2Controller3> controller3;
  if (SUCCEEDED(controller_.As(&controller3))) controller3->put_ShouldDetectMonitorScaleChanges(FALSE);
  // A file or link dropped onto the window is not the page's business.
  ComPtr<ICoreWebView2Controller4> controller4;
  if (SUCCEEDED(controller_.As(&controller4))) controller4->put_AllowExternalDrop(FALSE);
  placeWebView(window_->clientRect(), window_->scale());
  for (std::string_view origin : {pageOrigin, ipcOrigin}) {
    hr = webView_->AddWebResourceRequestedFilter(toWide(std::string(origin) + "/*").c_str(),
                                                 COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

void WebViewHost::turnOffBrowserFeatures(ICoreWebView2Settings* settings) {
  // Each where the runtime has the interface; an older one lacks the feature too.
  ComPtr<ICoreWebView2Settings> base(settings);
  // F5, Ctrl+R and Alt+Left would reload or leave the page mid-install; Ctrl+P
  // prints, Ctrl+F finds. The window's own keys (Alt+F4, Alt+Space) stay.
  ComPtr<ICoreWebView2Settings3> settings3;
  if (SUCCEEDED(base.As(&settings3))) settings3->put_AreBrowserAcceleratorKeysEnabled(FALSE);
  ComPtr<ICoreWebView2Settings5> settings5;
  if (SUCCEEDED(base.As(&settings5))) settings5->put_IsPinchZoomEnabled(FALSE);
  ComPtr<ICoreWebView2Settings6> settings6;
  if (SUCCEEDED(base.As(&settings6))) settings6->put_IsSwipeNavigationEnabled(FALSE);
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
        comCallback<ICoreWebView2NavigationStartingEventHandler>([alive](
                                                                     ICoreWebView2*,
                                                                     ICoreWebView2NavigationStartingEventArgs* args) {
          if (!*alive) return S_OK;
          TaskText uri;
          // Only the page's own documents are shown; anything else is refused.
          if (FAILED(args->get_Uri(uri.put())) || !isOnOrigin(utf8(uri), pageOrigin)) return args->put_Cancel(TRUE);
          TESMARIND_TRACE("navigation started");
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
          if (*alive) bridge()->requestClose();
          return S_OK;
        }).Get(),
        &token);
  if (SUCCEEDED(hr))
    hr = webView_->add_ProcessFailed(
        comCallback<ICoreWebView2ProcessFailedEventHandler>([this, alive](ICoreWebView2*,
                                                                          ICoreWebView2ProcessFailedEventArgs* args) {
          COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
          if (*alive && SUCCEEDED(args->get_ProcessFailedKind(&kind))) processFailed(kind);
          return S_OK;
        }).Get(),
        &token);
  if (FAILED(hr)) return hr;
  addRefusals();
  addDocumentHandlers();
  return S_OK;
}

void WebViewHost::addRefusals() {
  // A runtime without one of these events has not got the feature either;
  // the page goes on without the handler.
  EventRegistrationToken token{};
  webView_->add_PermissionRequested(
      comCallback<ICoreWebView2PermissionRequestedEventHandler>([](ICoreWebView2*,
                                                                   ICoreWebView2PermissionRequestedEventArgs* args) {
        // The page needs no camera, location, notifications or clipboard:
        // denied without the runtime's prompt.
        return args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
      }).Get(),
      &token);
  ComPtr<ICoreWebView2_4> webView4;
  if (SUCCEEDED(webView_.As(&webView4)))
    webView4->add_DownloadStarting(
        comCallback<ICoreWebView2DownloadStartingEventHandler>([](ICoreWebView2*,
                                                                  ICoreWebView2DownloadStartingEventArgs* args) {
          // Nothing is downloaded, and no download bar shows.
          args->put_Handled(TRUE);
          return args->put_Cancel(TRUE);
        }).Get(),
        &token);
  controller_->add_MoveFocusRequested(
      comCallback<ICoreWebView2MoveFocusRequestedEventHandler>([this, alive = alive_](
                                                                   ICoreWebView2Controller*,
                                                                   ICoreWebView2MoveFocusRequestedEventArgs* args) {
        COREWEBVIEW2_MOVE_FOCUS_REASON reason{};
        if (!*alive || !controller_ || FAILED(args->get_Reason(&reason))) return S_OK;
        // The page is the window's only content: a Tab out of its last
        // control (or a Shift+Tab out of its first) comes back in at the
        // other end.
        if (reason != COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT && reason != COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS)
          return S_OK;
        controller_->MoveFocus(reason);
        return args->put_Handled(TRUE);
      }).Get(),
      &token);
}

void WebViewHost::addDocumentHandlers() {
  EventRegistrationToken token{};
  auto alive = alive_;
  const unsigned generation = generation_;
  // A document has committed (before any of its scripts run): the old one's
  // listeners, answers and events are gone with it.
  const HRESULT committed = webView_->add_ContentLoading(
      comCallback<ICoreWebView2ContentLoadingEventHandler>([this, alive, generation](
                                                               ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) {
        if (*alive && generation == generation_) newDocument();
        return S_OK;
      }).Get(),
      &token);
  // Without the commit event, the next best moment is the navigation's start.
  if (FAILED(committed))
    webView_->add_NavigationStarting(
        comCallback<ICoreWebView2NavigationStartingEventHandler>([this, alive, generation](
                                                                     ICoreWebView2*,
                                                                     ICoreWebView2NavigationStartingEventArgs* args) {
          BOOL cancelled = FALSE;
          if (*alive && generation == generation_ && SUCCEEDED(args->get_Cancel(&cancelled)) && !cancelled)
            newDocument();
          return S_OK;
        }).Get(),
        &token);
  const HRESULT completed = webView_->add_NavigationCompleted(
      comCallback<ICoreWebView2NavigationCompletedEventHandler>([this, alive, generation](
                                                                    ICoreWebView2*,
                                                                    ICoreWebView2NavigationCompletedEventArgs*) {
        TESMARIND_TRACE_ONCE("navigation completed");
        if (*alive && generation == generation_) showPage();
        return S_OK;
      }).Get(),
      &token);
  // A runtime that cannot tell when the page is there shows it at once.
  if (FAILED(completed)) showPage();
}

void WebViewHost::showPage() {
  if (pageShown_ || !controller_) return;
  pageShown_ = true;
  everShown_ = true;
  controller_->put_IsVisible(IsIconic(window_->handle()) ? FALSE : TRUE);
  if (GetForegroundWindow() == window_->handle()) focusPage();
}

void WebViewHost::focusPage() {
  if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void WebViewHost::answerRequest(ICoreWebView2WebResourceRequestedEventArgs* args) {
  if (!environment_) return;
  ComPtr<ICoreWebView2WebResourceRequest> request;
  TaskText uri;
  TaskText method;
  // A request that cannot be read is answered too (not found), never left
  // to go on to the network.
  const bool readable = SUCCEEDED(args->get_Request(&request)) && SUCCEEDED(request->get_Uri(uri.put())) &&
                        SUCCEEDED(request->get_Method(method.put()));
  const PageAnswer answer = readable ? answerPageRequest(assets_, utf8(method), utf8(uri)) : notFoundAnswer();
  TESMARIND_TRACE("page request");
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
  bridge()->receive(utf8(source), utf8(text));
}

void WebViewHost::processFailed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  // Not from inside the runtime's own event: the web view is replaced or
  // reloaded from the loop. The kinds wait here, so that a message of the
  // same number posted by another program finds nothing to act on.
  reportedFailures_.push_back(static_cast<std::uint32_t>(kind));
  mailbox_->post(processFailedMessage);
}

void WebViewHost::recover(Recovery recovery) {
  switch (recovery) {
    case Recovery::None:
      return;
    case Recovery::Reload:
      if (!webView_) return;
      // Hidden again until the reloaded page has painted.
      if (controller_) controller_->put_IsVisible(FALSE);
      pageShown_ = false;
      if (FAILED(webView_->Reload())) recover(Recovery::NewWebView);
      return;
    case Recovery::NewWebView:
      dropWebView();
      newDocument();
      // The browser may have gone with an update: the runtime is searched again.
      runtime_.reset();
      bringUp();
      return;
    case Recovery::GiveUp:
      return giveUp("WebView2: the web view's browser process failed again");
  }
}

// Does nothing without a controller; configure() places the view once there is one. The scale is
// set here because the runtime's own monitor detection is switched off.
void WebViewHost::placeWebView(RECT client, double scale) {
  if (!controller_) return;
  ComPtr<ICoreWebView2Controller3> controller3;
  if (SUCCEEDED(controller_.As(&controller3))) controller3->put_RasterizationScale(scale);
  controller_->put_Bounds(client);
}

void WebViewHost::dropWebView() {
  ++generation_;
  pageShown_ = false;
  if (window_) window_->killTimer(creationTimer);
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

void WebViewHost::onTimer(UINT_PTR id) {
  switch (id) {
    case creationTimer:
      window_->killTimer(creationTimer);
      return startWebView();
    case endTimer:
      bridge()->requestClose();
      return;
    default:
      return;
  }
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
      // Only an allowed close decision closes; a message of this number from
      // anywhere else does nothing.
      if (!closeAllowed_.exchange(false)) break;
      if (pendingFailure_) {
        window_->killTimer(endTimer);
        fail(*pendingFailure_);
        break;
      }
      window_->destroy();
      break;
    case exitMessage:
      // Only once the program has asked for an exit.
      if (exitCode_.load() >= 0) window_->destroy();
      break;
    case processFailedMessage:
      while (!reportedFailures_.empty()) {
        const std::uint32_t kind = reportedFailures_.front();
        reportedFailures_.pop_front();
        if (!pendingFailure_ && !failureReported_) recover(failures_.onFailure(kind, RecoveryClock::now()));
      }
      break;
    default:
      break;
  }
}

void WebViewHost::publish(std::string_view channel, const nlohmann::json& payload) {
  // None once the host is going: a run's late event has no page left.
  if (auto current = bridge()) current->publish(channel, payload);
}

void WebViewHost::minimize() { mailbox_->post(minimizeMessage); }
void WebViewHost::startDragging() { mailbox_->post(dragMessage); }
void WebViewHost::close() {
  closeAllowed_ = true;
  mailbox_->post(closeMessage);
}

// The first code wins: requestExit(2) followed by requestExit(5) leaves 2, because the exchange
// succeeds only from -1. The code is stored before the message is posted, so the destroyed event
// finds it already set.
void WebViewHost::requestExit(int code) {
  int unset = -1;
  exitCode_.compare_exchange_strong(unset, code);
  // Without a window there is no loop to end: run() sees the code first. (A
  // quit message left in the queue would end the start-failure screen's loop.)
  mailbox_->post(exitMessage);
}

// Skips the loop when an exit code is already stored or no window was made.
int WebViewHost::run() {
  if (exitCode_.load() < 0 && window_) {
    MSG msg;
    // Comparing with 0 ends the loop on the quit message, which gives 0, and on an error, which
    // gives -1. The null window filter also lets through messages for the runtime's windows on
    // this thread.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  const int code = exitCode_.load();
  // A code still at -1 means nobody set one, and is returned as 0.
  return code < 0 ? 0 : code;
}

}  // namespace tesmarind
