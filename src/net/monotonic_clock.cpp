/*
 * Serves the system's steady clock through one shared object, created on the first call of
 * steadyClock().
 */
#include "net/monotonic_clock.hpp"

namespace tesmarind {
namespace {

class SteadyClock final : public MonotonicClock {
 public:
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
};

}  // namespace

MonotonicClock& steadyClock() {
  static SteadyClock clock;
  return clock;
}

}  // namespace tesmarind
