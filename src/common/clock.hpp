// Port: the monotonic clock and the pauses of the engine's waits (close the
// launcher, window close, progress pacing). Tests drive a fake one so that a
// 10-second wait takes no real time. Callable from any thread.
#pragma once
#include <chrono>

namespace tesmarind {

class EngineClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~EngineClock() = default;
  virtual TimePoint now() = 0;
  virtual void sleepFor(std::chrono::nanoseconds pause) = 0;
};

class SteadyEngineClock final : public EngineClock {
 public:
  TimePoint now() override;
  void sleepFor(std::chrono::nanoseconds pause) override;
};

}  // namespace tesmarind
