/*
 * Asks the user whether to retry after a failed start and, on yes, launches this executable anew
 * before the process ends. The answer comes from the prerequisite window, or from a message box
 * when that window reports NoWindow.
 */
#include "wv2_window/start_failure_screen_win.hpp"

#include <windows.h>

#include "common/handles_win.hpp"
#include "wv2_window/prereq_window_win.hpp"
#include "wv2_window/window_prerequisite_ui_win.hpp"

namespace tesmarind {
namespace {

void startOwnProgramAgain() {
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  // A result of MAX_PATH means the path was cut off, and a truncated path must not be started.
  if (n == 0 || n >= MAX_PATH) return;
  // The quotes keep a path with spaces in one piece. CreateProcessW may write to its command line,
  // so it gets a mutable string.
  std::wstring line = L"\"" + std::wstring(self, n) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // Not waited for: both handles close at once.
  if (CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) own(pi);
}

}  // namespace

bool askRetryAfterStartFailure(const std::optional<std::string>& detail, UiLanguage lang, const PrereqAssets& assets) {
  PrereqWindow window(lang, assets);
  switch (window.showScreen(StartFailedScreen{detail})) {
    case ScreenChoice::Accepted:
      return true;
    case ScreenChoice::Dismissed:
      return false;
    case ScreenChoice::NoWindow:
      break;
  }
  return showMessageBox(startFailureBoxText(detail, lang), MB_RETRYCANCEL | MB_ICONERROR) == IDRETRY;
}

void reportStartFailure(const std::optional<std::string>& detail, const PrereqAssets& assets) {
  if (askRetryAfterStartFailure(detail, uiLanguage(), assets)) startOwnProgramAgain();
  ExitProcess(1);
}

}  // namespace tesmarind
