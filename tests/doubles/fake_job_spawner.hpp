// JobSpawner for tests. Mode Hold keeps spawned jobs until the test runs them
// (runNext/runAll, on the test's thread); mode Thread runs each on a thread of
// its own, joined by join() or the destructor. Thread-safe.
#pragma once
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "flow/job_spawner.hpp"

namespace tesmarind::test {

class FakeJobSpawner final : public JobSpawner {
 public:
  enum class Mode { Hold, Thread };
  explicit FakeJobSpawner(Mode mode = Mode::Hold) : mode_(mode) {}
  ~FakeJobSpawner() override { join(); }

  bool spawn(std::function<void()> job) override {
    std::lock_guard lock(mutex_);
    ++spawned_;
    if (mode_ == Mode::Thread)
      threads_.emplace_back(std::move(job));
    else
      held_.push_back(std::move(job));
    return true;
  }

  int spawned() const {
    std::lock_guard lock(mutex_);
    return spawned_;
  }
  std::size_t held() const {
    std::lock_guard lock(mutex_);
    return held_.size();
  }
  // Runs the oldest held job on the calling thread; whether there was one.
  bool runNext() {
    std::function<void()> job;
    {
      std::lock_guard lock(mutex_);
      if (held_.empty()) return false;
      job = std::move(held_.front());
      held_.pop_front();
    }
    job();
    return true;
  }
  void runAll() {
    while (runNext()) {
    }
  }
  // Drops held jobs without running them.
  void dropAll() {
    std::deque<std::function<void()>> dropped;
    std::lock_guard lock(mutex_);
    dropped.swap(held_);
  }
  void join() {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      threads.swap(threads_);
    }
    for (auto& t : threads) t.join();
  }

 private:
  mutable std::mutex mutex_;
  Mode mode_;
  int spawned_ = 0;
  std::deque<std::function<void()>> held_;
  std::vector<std::thread> threads_;
};

}  // namespace tesmarind::test
