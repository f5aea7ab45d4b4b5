// Turns the download's byte counts into "progress" events for one run: at most
// one event per 100 ms (the final report always goes out) and a transfer rate
// over a window of about two seconds. Used by one thread at a time (the job's).
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

#include "flow/engine.hpp"
#include "common/clock.hpp"

namespace tesmarind {

class ProgressReporter {
 public:
  ProgressReporter(Engine engine, std::uint64_t runId);

  // Called once when the response has been accepted (transferred 0) and after
  // every chunk written.
  void report(std::uint64_t transferred, std::uint64_t total);

 private:
  Engine engine_;
  std::uint64_t runId_;
  std::deque<std::pair<Clock::TimePoint, std::uint64_t>> samples_;
  std::optional<Clock::TimePoint> lastSent_;
};

// The "progress" data: floor(transferred / total * 100) as a whole-valued
// double (0 when total is 0), and the rate rounded half away from zero.
nlohmann::json progressData(std::uint64_t transferred, std::uint64_t total, double bytesPerSecond);

}  // namespace tesmarind
