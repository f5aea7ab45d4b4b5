// Test double of AppWindow: records the shell's window calls. Thread-safe.
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "lib/app_window.hpp"

namespace tesmarind::test {

// Stands in for the application window and lets a test wait for what other threads do to it.
// Successful opens and the other window calls go into two lists under one mutex, and each addition
// wakes the waiters, which check their own list again. The lists only grow, so waits count from
// the construction of the object.
class FakeAppWindow final : public AppWindow {
 public:
  bool open(const std::string& address, std::string& failure) override {
    std::lock_guard lock(mutex_);
    // A scripted failure is neither recorded nor announced, so waitForOpens counts successful
    // opens only. An empty text means success, so failOpen("") ends the failures.
    if (!openFailure_.empty()) {
      failure = openFailure_;
      return false;
    }
    addresses_.push_back(address);
    changed_.notify_all();
    return true;
  }
  void minimize() override { record("minimize"); }
  void startDragging() override { record("drag"); }
  void close() override { record("close"); }

  void failOpen(std::string text) {
    std::lock_guard lock(mutex_);
    openFailure_ = std::move(text);
  }
  std::vector<std::string> addresses() const {
    std::lock_guard lock(mutex_);
    return addresses_;
  }
  std::vector<std::string> actions() const {
    std::lock_guard lock(mutex_);
    return actions_;
  }
  // Bounded wait until the window has been opened n times.
  bool waitForOpens(std::size_t n, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // The condition is tested before waiting, so earlier opens count; false means the limit passed
    // first.
    return changed_.wait_for(lock, limit, [&] { return addresses_.size() >= n; });
  }
  bool waitForAction(const std::string& action, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // Matches anywhere in the history: once "close" is recorded, a second wait for it returns at
    // once.
    return changed_.wait_for(lock, limit, [&] {
      for (const auto& a : actions_)
        if (a == action) return true;
      return false;
    });
  }

 private:
  void record(std::string action) {
    std::lock_guard lock(mutex_);
    actions_.push_back(std::move(action));
    changed_.notify_all();
  }
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string openFailure_;
  std::vector<std::string> addresses_;
  std::vector<std::string> actions_;
};

}  // namespace tesmarind::test
