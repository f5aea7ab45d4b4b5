/*
 * Loops between asking the user and running the bootstrapper until the runtime is usable or the
 * user declines. Each question goes through ask(), which reduces window and message box answers to
 * one yes or no. Both ways out destroy the window first.
 */
#include "wv2_window/prerequisite_flow.hpp"

namespace tesmarind {
namespace {

// Asks on a screen, or in a message box when there is no window.
bool ask(PrerequisiteUi& ui, const Screen& screen, PrerequisiteUi::Box box, UiLanguage lang) {
  switch (ui.showScreen(screen)) {
    case ScreenChoice::Accepted:
      return true;
    case ScreenChoice::Dismissed:
      return false;
    case ScreenChoice::NoWindow:
      return ui.messageBox(box, bodyOnOneLine(screen, lang));
  }
  return false;
}

}  // namespace

PrerequisiteOutcome runPrerequisiteFlow(const WebView2Status& initial, UiLanguage lang, PrerequisiteUi& ui,
                                        const std::function<BootstrapperResult()>& attempt,
                                        const std::function<WebView2Status()>& detect) {
  const Screen first =
      std::holds_alternative<WebView2Outdated>(initial) ? Screen{OutdatedScreen{}} : Screen{MissingScreen{}};
  const auto giveUp = [&] {
    ui.destroyWindow();
    return PrerequisiteOutcome::GaveUp;
  };
  if (!ask(ui, first, PrerequisiteUi::Box::OkCancelInformation, lang)) return giveUp();
  for (;;) {
    // Without a window the attempt runs on this thread and blocks it until the bootstrapper run
    // returns.
    const BootstrapperResult result = ui.hasWindow() ? ui.attemptWithWindow(attempt) : attempt();
    // No screen means success; otherwise the returned screen is the next question, and accepting
    // it starts another attempt.
    const auto failure = screenAfterAttempt(result, detect);
    if (!failure) {
      ui.destroyWindow();
      return PrerequisiteOutcome::Usable;
    }
    if (!ask(ui, *failure, PrerequisiteUi::Box::RetryCancelError, lang)) return giveUp();
  }
}

}  // namespace tesmarind
