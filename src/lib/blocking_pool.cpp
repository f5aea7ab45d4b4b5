#include "lib/blocking_pool.hpp"

#include <system_error>

namespace tesmarind {

BlockingPool::BlockingPool(std::size_t maxThreads) : maxThreads_(maxThreads == 0 ? 1 : maxThreads) {}

BlockingPool::~BlockingPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void BlockingPool::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
    task = nullptr;
    // A thread that is starting counts as idle, so a burst of posts does not
    // start more threads than it has tasks.
    if (queue_.size() > idle_ && threads_.size() < maxThreads_) {
      try {
        threads_.emplace_back([this] { work(); });
        ++idle_;
      } catch (const std::system_error&) {
        // The system has no thread to spare: a running worker takes the task
        // when it is free. With no worker at all the caller runs it.
        if (threads_.empty()) {
          task = std::move(queue_.back());
          queue_.pop_back();
        }
      }
    }
  }
  if (task) return task();
  wake_.notify_one();
}

void BlockingPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;  // stopping, and nothing left to run
    auto task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    task();
    task = nullptr;
    lock.lock();
    ++idle_;
  }
}

}  // namespace tesmarind
