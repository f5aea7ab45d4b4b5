// Recording EventSink: keeps every payload in arrival order and lets a test
// wait for a number of events. An optional hook sees each payload after it is
// recorded, outside the lock (to act at a precise moment of a run). Thread-safe.
#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "flow/event_sink.hpp"

namespace tesmarind::test {

class FakeEventSink final : public EventSink {
 public:
  void emit(const nlohmann::json& payload) override {
    std::function<void(const nlohmann::json&)> hook;
    {
      std::lock_guard lock(mutex_);
      events_.push_back(payload);
      hook = onEmit_;
    }
    arrived_.notify_all();
    if (hook) hook(payload);
  }

  void onEmit(std::function<void(const nlohmann::json&)> hook) {
    std::lock_guard lock(mutex_);
    onEmit_ = std::move(hook);
  }

  std::vector<nlohmann::json> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // The event names in order.
  std::vector<std::string> names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& e : events_) out.push_back(e.at("event").get<std::string>());
    return out;
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return events_.size();
  }
  // Waits until at least `count` events arrived; whether they did in time.
  bool waitFor(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5)) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, limit, [&] { return events_.size() >= count; });
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<nlohmann::json> events_;
  std::function<void(const nlohmann::json&)> onEmit_;
};

}  // namespace tesmarind::test
