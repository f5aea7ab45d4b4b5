// A Clock whose time moves only when the code sleeps or the test advances
// it, so waits of seconds take none. Records the pauses asked for. An optional
// hook runs after each sleep (to change the world between polls). Thread-safe.
#pragma once
#include <functional>
#include <mutex>
#include <vector>

#include "common/clock.hpp"

namespace tesmarind::test {

class FakeClock final : public Clock {
 public:
  TimePoint now() override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  void sleepFor(std::chrono::nanoseconds pause) override {
    std::function<void()> hook;
    {
      std::lock_guard lock(mutex_);
      now_ += pause;
      sleeps_.push_back(pause);
      hook = onSleep_;
    }
    if (hook) hook();
  }

  void advance(std::chrono::nanoseconds by) {
    std::lock_guard lock(mutex_);
    now_ += by;
  }
  void set(TimePoint at) {
    std::lock_guard lock(mutex_);
    now_ = at;
  }
  void onSleep(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    onSleep_ = std::move(hook);
  }
  std::vector<std::chrono::nanoseconds> sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }
  // Time passed since the clock was made (or last set to its start).
  std::chrono::nanoseconds elapsed() const {
    std::lock_guard lock(mutex_);
    return now_ - TimePoint{};
  }

 private:
  mutable std::mutex mutex_;
  TimePoint now_{};
  std::vector<std::chrono::nanoseconds> sleeps_;
  std::function<void()> onSleep_;
};

}  // namespace tesmarind::test
