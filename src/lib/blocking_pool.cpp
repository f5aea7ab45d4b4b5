#include "lib/blocking_pool.hpp"

#include <system_error>

namespace tesmarind {

BlockingPool::BlockingPool(std::size_t maxThreads, std::chrono::milliseconds stopWait)
    : maxThreads_(maxThreads == 0 ? 1 : maxThreads), stopWait_(stopWait) {}

BlockingPool::~BlockingPool() {
  std::unique_lock lock(state_->mutex);
  state_->stopping = true;
  state_->wake.notify_all();
  const bool allEnded = state_->exited.wait_for(lock, stopWait_, [this] { return state_->alive == 0; });
  auto threads = std::move(threads_);
  // Some body may still be running; it ends on its own, or with the process.
  // Every worker is joined or detached before it may return (see work()).
  if (!allEnded)
    for (auto& t : threads) t.detach();
  state_->released = true;
  state_->exited.notify_all();
  lock.unlock();
  for (auto& t : threads)
    if (t.joinable()) t.join();
}

void BlockingPool::post(std::function<void()> task) {
  {
    std::lock_guard lock(state_->mutex);
    state_->queue.push_back(std::move(task));
    task = nullptr;
    // A thread that is starting counts as idle, so a burst of posts does not
    // start more threads than it has tasks.
    if (state_->queue.size() > state_->idle && threads_.size() < maxThreads_) {
      try {
        threads_.emplace_back([state = state_] { work(state); });
        ++state_->idle;
        ++state_->alive;
      } catch (const std::system_error&) {
        // The system has no thread to spare: a running worker takes the task
        // when it is free. With no worker at all the caller runs it.
        if (threads_.empty()) {
          task = std::move(state_->queue.back());
          state_->queue.pop_back();
        }
      }
    }
  }
  if (task) return task();
  state_->wake.notify_one();
}

void BlockingPool::work(const std::shared_ptr<State>& state) {
  std::unique_lock lock(state->mutex);
  for (;;) {
    state->wake.wait(lock, [&] { return state->stopping || !state->queue.empty(); });
    --state->idle;
    if (state->queue.empty()) break;  // stopping, and nothing left to run
    auto task = std::move(state->queue.front());
    state->queue.pop_front();
    lock.unlock();
    task();
    task = nullptr;
    lock.lock();
    ++state->idle;
  }
  --state->alive;
  state->exited.notify_all();
  // A worker returns only once the pool has decided to join or detach it.
  // MinGW's winpthreads recycles the record of a thread that returned before
  // its pthread_detach while that thread is still exiting, and the exit then
  // clears the record again, by then another thread's (see thread_start.cpp).
  state->exited.wait(lock, [&] { return state->released; });
}

}  // namespace tesmarind
