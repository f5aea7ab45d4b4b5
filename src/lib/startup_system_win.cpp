/*
 * Carries out the start-up steps with Win32 calls and keeps what they produce for later steps. The
 * language and work folder read early feed the prerequisite flow, the page's files feed the
 * context check, the native screens and the web view host, and the built application waits in app_
 * for the event loop. The steps therefore rely on being called in the sequence's order.
 */
#include "lib/startup_system_win.hpp"

#include <windows.h>

#include <cstdio>

#include "lib/engine_factory_win.hpp"
#include "common/handles_win.hpp"
#include "common/system_error.hpp"
#include "lib/carried_bootstrapper_win.hpp"
#include "lib/folder_dialog_win.hpp"
#include "lib/page_files.hpp"
#include "lib/setup_step.hpp"
#include "lib/web_view_host_win.hpp"
#include "lib/webview2_env_win.hpp"
#include "net/work_folder.hpp"
#include "procs/registry_access_win.hpp"
#include "wv2_window/prerequisite_flow_win.hpp"
#include "wv2_window/start_failure_screen_win.hpp"
#include "wv2_window/webview2_loader_win.hpp"

namespace tesmarind {
namespace {

constexpr SIZE_T contextStackBytes = 8u * 1024u * 1024u;

}  // namespace

WinStartupSystem::WinStartupSystem(StartFailure& failure) : failure_(failure), page_(packedPageAssets()) {}

void WinStartupSystem::cleanEnvironment() {
  if (auto removed = removeWebView2Variables(); !removed) {
    writeError(removed.error());
    // Ends the process at once with code 101, so no later step runs while the variables are still
    // set.
    ExitProcess(static_cast<UINT>(exitContextFailed));
  }
}

void WinStartupSystem::sweepWorkFolders() { sweepStaleWorkFolders(userTempFolder()); }

void WinStartupSystem::decideLanguage() { language_ = uiLanguage(); }

// A successful load is kept, so the prerequisite flow and the failure screen share one copy; a
// failed load leaves the slot empty and is tried again on the next call.
PrereqAssets WinStartupSystem::drawingFiles() {
  // Expanded only when a native screen is needed. Without them the window
  // cannot be made and the flow falls back to message boxes.
  if (!prereqFiles_) prereqFiles_ = CarriedPrereqFiles::load(page_);
  return prereqFiles_ ? prereqFiles_->assets() : PrereqAssets{};
}

void WinStartupSystem::readWorkFolderBase() { workBase_ = userTempFolder(); }

WebView2Status WinStartupSystem::detectRuntime() { return detectWebView2(WinRegistryAccess()); }

PrerequisiteResult WinStartupSystem::runPrerequisiteFlow(const WebView2Status& status) {
  // Needs decideLanguage() and readWorkFolderBase() first; before them the language is English and
  // the folder empty.
  return prerequisiteFlow(status, language_, workBase_, drawingFiles(), carriedBootstrapper()) ==
                 PrerequisiteOutcome::Usable
             ? PrerequisiteResult::Usable
             : PrerequisiteResult::GaveUp;
}

std::expected<void, std::string> WinStartupSystem::probeLoader() {
  // The same search the web view is made through: a probe that succeeds means
  // the page can come up.
  auto runtime = WebView2Runtime::load();
  if (!runtime) return std::unexpected(systemErrorText(runtime.error()));
  return {};
}

// Every listed page file must be present, but only the page document is actually loaded.
bool WinStartupSystem::buildContext() {
  for (std::string_view path : pageFiles)
    if (!page_.contains(path)) return false;
  return page_.load(pageDocument).has_value();
}

std::optional<bool> WinStartupSystem::buildContextOnLargeStack() {
  // Lives on the caller's stack, which is sound only because the caller waits for the thread
  // without a time limit before returning.
  struct Call {
    WinStartupSystem* self;
    bool built = false;
  } call{this};
  auto body = [](void* param) -> DWORD {
    auto* c = static_cast<Call*>(param);
    c->built = c->self->buildContext();
    return 0;
  };
  // The flag makes the 8 MiB the reserved stack size; without it the value would be the initially
  // committed size.
  const UniqueHandle thread(
      CreateThread(nullptr, contextStackBytes, body, &call, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  if (!thread) return std::nullopt;
  WaitForSingleObject(thread.get(), INFINITE);
  return call.built;
}

std::expected<void, std::string> WinStartupSystem::buildApplication() {
  // The window owns the folder dialog while it exists.
  auto owner = std::make_shared<std::atomic<HWND>>(nullptr);
  auto setup = makeSetupStep(
      [owner](std::shared_ptr<EventSink> events) {
        // The handle is read when the dialog asks for it, because the window does not exist yet at
        // this point.
        return buildEngine(std::move(events), std::make_shared<FolderDialog>([owner] { return owner->load(); }));
      },
      failure_);
  auto makeHost = [this, owner](ShellBackend& backend) -> std::unique_ptr<PageHost> {
    return std::make_unique<WebViewHost>(backend, page_, owner);
  };
  auto built = ShellApplication::build({std::move(makeHost), std::move(setup)});
  if (!built) return std::unexpected(built.error());
  app_ = std::move(*built);
  return {};
}

int WinStartupSystem::runApplication() { return app_->run(); }

// The qualified call below selects the free function rather than this member.
int WinStartupSystem::reportStartFailure(const std::string& detail) {
  // The application's threads must be gone before the screen's modal loop.
  app_.reset();
  tesmarind::reportStartFailure(detail, drawingFiles());
}

void WinStartupSystem::writeError(const std::string& line) {
  std::fputs((line + "\n").c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace tesmarind
