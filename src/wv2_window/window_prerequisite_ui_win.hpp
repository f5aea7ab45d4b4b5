// The prerequisite flow's user interface on Windows: one PrereqWindow for all
// screens, the bootstrapper attempt on a worker thread while the window keeps
// animating, and message boxes where the window cannot be created.
// Main thread only (the worker touches nothing but its own result).
#pragma once
#include "common/thread_start.hpp"
#include "wv2_window/prereq_window_win.hpp"
#include "wv2_window/prerequisite_flow.hpp"

namespace tesmarind {

class WindowPrerequisiteUi final : public PrerequisiteUi {
 public:
  WindowPrerequisiteUi(UiLanguage lang, PrereqAssets assets, ThreadStarter threads = startThread)
      : window_(lang, assets), threads_(std::move(threads)) {}

  ScreenChoice showScreen(const Screen& screen) override { return window_.showScreen(screen); }
  bool hasWindow() const override { return window_.exists(); }
  // Without a worker thread the attempt does not run (BootstrapperNotRun).
  BootstrapperResult attemptWithWindow(const std::function<BootstrapperResult()>& attempt) override;
  bool messageBox(Box box, const std::string& text) override;
  void destroyWindow() override { window_.destroyWindow(); }

  PrereqWindow& window() { return window_; }

 private:
  PrereqWindow window_;
  ThreadStarter threads_;
};

// A message box with no owner and the caption "Tesmarind Launcher", brought
// to the foreground. Its answer (IDOK, IDRETRY, IDCANCEL, ...).
int showMessageBox(const std::string& text, unsigned flags);

}  // namespace tesmarind
