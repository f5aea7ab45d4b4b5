/*
 * Tests the cases in a fixed order, the detected runtime before the exit code. With a runtime
 * neither usable nor outdated, exit code 0 gives NotRegisteredScreen and exit code 5 gives
 * InstallerFailedScreen{5}.
 */
#include "wv2_window/bootstrapper_result.hpp"

namespace tesmarind {

std::optional<Screen> screenAfterAttempt(const BootstrapperResult& result,
                                         const std::function<WebView2Status()>& detect) {
  const auto* ended = std::get_if<BootstrapperEnded>(&result);
  if (!ended) return NotRunScreen{};
  const WebView2Status status = detect();
  if (std::holds_alternative<WebView2Usable>(status)) return std::nullopt;
  if (const auto* old = std::get_if<WebView2Outdated>(&status)) return StillOutdatedScreen{old->version};
  if (ended->exitCode == 0) return NotRegisteredScreen{};
  return InstallerFailedScreen{ended->exitCode};
}

}  // namespace tesmarind
