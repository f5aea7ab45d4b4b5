// How the page's host answers the runtime's troubles, as the runtime's
// documentation asks (the documented rule of each step is in
// wv2_window/webview2_loader_win.hpp):
//
// - Process failures by kind. A browser process that exited takes the whole
//   web view with it: a new environment and web view. A page (render) process
//   that exited leaves the web view on an error page: a reload. A page that
//   is unresponsive is reported again every few seconds until it answers; it
//   is never fatal, and the page is reloaded only after the reports have gone
//   on for `unresponsiveReloadAfter` without a pause of `unresponsiveGap`.
//   Other processes (frames, utilities, the GPU) come back by themselves.
// - Comebacks are bounded: at most `comebackLimit` within `comebackWindow`.
//   A failure past the bound gives up (the host shows the start failure,
//   once the launcher's installer no longer runs); an unresponsive page past
//   the bound is left to recover by itself.
// - Creation: a failed environment or controller is tried again after a short
//   pause, from a new search for the runtime and a new environment (a retry
//   in the old one would meet ERROR_INVALID_STATE again when an update has
//   removed its version folder), a bounded number of times per bring-up.
//
// Pure and single-threaded (the host's UI thread); times come from the caller.
#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

namespace tesmarind {

using RecoveryClock = std::chrono::steady_clock;

// The process failure kinds the runtime reports, with its numbers.
enum class ProcessFailure : std::uint32_t {
  BrowserExited = 0,
  RenderExited = 1,
  RenderUnresponsive = 2,
  FrameRenderExited = 3,
  UtilityExited = 4,
};

enum class Recovery {
  None,        // nothing to do
  Reload,      // reload the page in the same web view
  NewWebView,  // drop the web view and make a new environment and web view
  GiveUp,      // the page cannot come back: the start failure follows
};

class ProcessFailurePolicy {
 public:
  static constexpr unsigned comebackLimit = 3;
  static constexpr auto comebackWindow = std::chrono::minutes(5);
  static constexpr auto unresponsiveReloadAfter = std::chrono::seconds(20);
  static constexpr auto unresponsiveGap = std::chrono::seconds(10);

  // What to do about a failure of `kind` (the runtime's number) reported at `now`.
  Recovery onFailure(std::uint32_t kind, RecoveryClock::time_point now);

 private:
  bool comebackAllowed(RecoveryClock::time_point now);

  std::deque<RecoveryClock::time_point> comebacks_;
  std::optional<RecoveryClock::time_point> unresponsiveSince_;
  RecoveryClock::time_point lastUnresponsive_{};
};

class CreationPolicy {
 public:
  static constexpr unsigned attempts = 4;  // per bring-up
  static constexpr auto pause = std::chrono::milliseconds(300);

  // A new bring-up (the first, or a comeback): the count starts again.
  void start();
  // The environment's or the controller's creation failed: how long to wait
  // before the next attempt, or nothing when the attempts are used up.
  std::optional<std::chrono::milliseconds> failed();

 private:
  unsigned made_ = 1;
};

}  // namespace tesmarind
