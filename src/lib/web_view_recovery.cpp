#include "lib/web_view_recovery.hpp"

namespace tesmarind {

bool ProcessFailurePolicy::comebackAllowed(RecoveryClock::time_point now) {
  while (!comebacks_.empty() && now - comebacks_.front() >= comebackWindow) comebacks_.pop_front();
  if (comebacks_.size() >= comebackLimit) return false;
  comebacks_.push_back(now);
  return true;
}

Recovery ProcessFailurePolicy::onFailure(std::uint32_t kind, RecoveryClock::time_point now) {
  switch (static_cast<ProcessFailure>(kind)) {
    case ProcessFailure::BrowserExited:
      unresponsiveSince_.reset();
      return comebackAllowed(now) ? Recovery::NewWebView : Recovery::GiveUp;
    case ProcessFailure::RenderExited:
      unresponsiveSince_.reset();
      return comebackAllowed(now) ? Recovery::Reload : Recovery::GiveUp;
    case ProcessFailure::RenderUnresponsive: {
      // The reports repeat while the page stays busy; a pause between them
      // means it answered in between.
      if (!unresponsiveSince_ || now - lastUnresponsive_ > unresponsiveGap) unresponsiveSince_ = now;
      lastUnresponsive_ = now;
      if (now - *unresponsiveSince_ < unresponsiveReloadAfter || !comebackAllowed(now)) return Recovery::None;
      unresponsiveSince_.reset();
      return Recovery::Reload;
    }
    default:
      return Recovery::None;
  }
}

void CreationPolicy::start() { made_ = 1; }

std::optional<std::chrono::milliseconds> CreationPolicy::failed() {
  if (made_ >= attempts) return std::nullopt;
  ++made_;
  return pause;
}

}  // namespace tesmarind
