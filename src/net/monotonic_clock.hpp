// A monotonic clock as a port, so that time limits (the download's 60-second
// stall rule) are tested without waiting. Implementations are thread-safe.
#pragma once
#include <chrono>

namespace tesmarind {

class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  virtual std::chrono::steady_clock::time_point now() = 0;
};

// The system's steady clock; one shared, stateless instance.
MonotonicClock& steadyClock();

}  // namespace tesmarind
