#include "flow/window_close.hpp"

#include "flow/download_keeping.hpp"

namespace tesmarind {
namespace {

using namespace std::chrono_literals;

constexpr auto jobWait = 3s;
constexpr auto jobPoll = 50ms;

bool installerRunning(const Engine& engine) {
  return engine.withState([](EngineState& s) { return s.installerRunning; });
}

}  // namespace

CloseDecision shutdownOnClose(const Engine& engine) {
  const bool refused = engine.withState([](EngineState& s) {
    if (s.installerRunning) return true;
    s.closed = true;  // from here on no run starts
    return false;
  });
  if (refused) return CloseDecision::Refuse;
  engine.cancelRun();
  // A job still reading the feed does not hold the close up for long: after
  // the wait the window closes regardless.
  auto& clock = *engine.core().clock;
  const auto start = clock.now();
  while (engine.runningJobs() > 0 && clock.now() - start < jobWait) clock.sleepFor(jobPoll);
  if (!installerRunning(engine)) forgetDownload(engine);
  return CloseDecision::Proceed;
}

}  // namespace tesmarind
