/*
 * Runs the bootstrapper attempt on a worker thread while the calling thread pumps messages, so the
 * window stays alive. The worker's posted message ends the loop, and the join comes before the
 * result is read.
 */
#include "wv2_window/window_prerequisite_ui_win.hpp"

#include <optional>

#include "common/wide_win.hpp"

namespace tesmarind {

int showMessageBox(const std::string& text, unsigned flags) {
  return MessageBoxW(nullptr, toWide(text).c_str(), L"Tesmarind Launcher", flags | MB_SETFOREGROUND);
}

BootstrapperResult WindowPrerequisiteUi::attemptWithWindow(const std::function<BootstrapperResult()>& attempt) {
  window_.setScreen(InstallingScreen{});
  std::optional<BootstrapperResult> result;
  HWND target = window_.handle();
  // The worker holds result and attempt by reference, so this function must not return before
  // joining it.
  std::optional<std::thread> worker = threads_([&result, &attempt, target] {
    try {
      result = attempt();
    } catch (...) {
      // No result: counted as not run below.
    }
    // Posted after an exception too; otherwise the loop could wait forever in GetMessageW.
    PostMessageW(target, bootstrapperDoneMessage, 0, 0);
  });
  if (!worker) return BootstrapperNotRun{};
  MSG msg;
  while (!window_.bootstrapperDone()) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    // 0 is WM_QUIT and -1 an error; the join below still waits for the attempt.
    if (got == 0 || got == -1) break;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  worker->join();
  return result.value_or(BootstrapperNotRun{});
}

bool WindowPrerequisiteUi::messageBox(Box box, const std::string& text) {
  if (box == Box::OkCancelInformation) return showMessageBox(text, MB_OKCANCEL | MB_ICONINFORMATION) == IDOK;
  return showMessageBox(text, MB_RETRYCANCEL | MB_ICONERROR) == IDRETRY;
}

}  // namespace tesmarind
