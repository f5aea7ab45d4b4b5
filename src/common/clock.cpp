/*
 * Forwards to the standard library's steady clock and thread sleep; the shared instance is built
 * on first use.
 */
#include "common/clock.hpp"

#include <thread>

namespace tesmarind {

Clock::TimePoint SteadyClock::now() { return std::chrono::steady_clock::now(); }

void SteadyClock::sleepFor(std::chrono::nanoseconds pause) { std::this_thread::sleep_for(pause); }

Clock& steadyClock() {
  static SteadyClock clock;
  return clock;
}

}  // namespace tesmarind
