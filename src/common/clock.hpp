// Port: the monotonic clock and pauses of every wait with a time limit (the
// download's stall rule, closing the launcher, window close, progress
// pacing). Tests drive a fake one so that a 60-second limit takes no real
// time. Implementations are callable from any thread.
#pragma once
#include <chrono>

namespace tesmarind {

class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~Clock() = default;
  virtual TimePoint now() = 0;
  virtual void sleepFor(std::chrono::nanoseconds pause) = 0;
};

// The system's steady clock. Stateless.
class SteadyClock final : public Clock {
 public:
  TimePoint now() override;
  void sleepFor(std::chrono::nanoseconds pause) override;
};

// One shared instance of it.
Clock& steadyClock();

}  // namespace tesmarind
