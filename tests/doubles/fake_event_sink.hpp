// Recording EventSink: keeps every payload in arrival order and lets a test
// wait for a number of events. Thread-safe.
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "flow/event_sink.hpp"

namespace tesmarind::test {

class FakeEventSink final : public EventSink {
 public:
  void emit(const nlohmann::json& payload) override {
    {
      std::lock_guard lock(mutex_);
      events_.push_back(payload);
    }
    arrived_.notify_all();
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
};

}  // namespace tesmarind::test
