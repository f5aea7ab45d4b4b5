#include "flow/engine_clock.hpp"

#include <thread>

namespace tesmarind {

EngineClock::TimePoint SteadyEngineClock::now() { return std::chrono::steady_clock::now(); }

void SteadyEngineClock::sleepFor(std::chrono::nanoseconds pause) { std::this_thread::sleep_for(pause); }

}  // namespace tesmarind
