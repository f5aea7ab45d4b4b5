// The prerequisite flow: ask, run the bootstrapper, look again, explain and
// offer Retry until WebView2 is usable or the user gives up. The window and
// its message-box stand-ins are reached through PrerequisiteUi so that the
// flow's decisions run without a display. Main thread only.
#pragma once
#include <functional>
#include <string>

#include "wv2_window/bootstrapper_result.hpp"
#include "wv2_window/prereq_screen.hpp"
#include "wv2_window/webview2_detect.hpp"

namespace tesmarind {

// Port: the prerequisite window as the flow uses it. Main thread only.
class PrerequisiteUi {
 public:
  enum class Box : std::uint8_t {
    OkCancelInformation,  // the first question without a window; true = OK
    RetryCancelError,     // a failure without a window; true = Retry
  };

  virtual ~PrerequisiteUi() = default;
  // Shows a screen and waits for the user's answer; NoWindow when the window
  // cannot be (or could not earlier be) created.
  virtual ScreenChoice showScreen(const Screen& screen) = 0;
  virtual bool hasWindow() const = 0;
  // With a window: shows InstallingScreen and runs `attempt` on a worker
  // thread while the window's messages keep flowing.
  virtual BootstrapperResult attemptWithWindow(const std::function<BootstrapperResult()>& attempt) = 0;
  // A message box with the caption "Tesmarind Launcher"; true for OK or Retry.
  virtual bool messageBox(Box box, const std::string& text) = 0;
  virtual void destroyWindow() = 0;
};

// `initial` is Missing or Outdated. `attempt` is one bootstrapper run,
// `detect` looks at the registered runtime again.
PrerequisiteOutcome runPrerequisiteFlow(const WebView2Status& initial, UiLanguage lang, PrerequisiteUi& ui,
                                        const std::function<BootstrapperResult()>& attempt,
                                        const std::function<WebView2Status()>& detect);

}  // namespace tesmarind
