#include "flow/window_close.hpp"

#include "flow/download_keeping.hpp"

namespace tesmarind {
namespace {

using namespace std::chrono_literals;

constexpr auto jobWait = 3s;
constexpr auto jobPoll = 50ms;

}  // namespace

CloseDecision shutdownOnClose(const Engine& engine) {
  if (!engine.allowClose()) return CloseDecision::Refuse;
  // A job still reading the feed does not hold the close up for long: after
  // the wait the window closes regardless.
  auto& clock = *engine.core().clock;
  const auto start = clock.now();
  while (engine.runningJobs() > 0 && clock.now() - start < jobWait) clock.sleepFor(jobPoll);
  // No installer can have started since the close was allowed (the engine is
  // closed), so the kept download is always the program's to delete.
  forgetDownload(engine);
  return CloseDecision::Proceed;
}

}  // namespace tesmarind
