// The pool for blocking command bodies. It grows a thread whenever a task
// arrives and no worker is idle (up to a cap), because bodies may block for
// long (a folder dialog, a 10-second wait for the launcher), and one such body
// must not hold up the others. post() may be called from any thread.
//
// The destructor lets queued and running tasks finish, waiting for them up to
// `stopWait`; a body still running after that (the program is ending) is left
// to finish on its own: workers keep only the pool's shared state alive, and a
// task keeps alive what it captured.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tesmarind {

class BlockingPool {
 public:
  explicit BlockingPool(std::size_t maxThreads = 64,
                        std::chrono::milliseconds stopWait = std::chrono::milliseconds(1000));
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  void post(std::function<void()> task);

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable exited;
    std::deque<std::function<void()>> queue;
    std::size_t idle = 0;
    std::size_t alive = 0;
    bool stopping = false;
    bool released = false;  // the destructor has joined or detached every worker
  };
  static void work(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::vector<std::thread> threads_;  // touched under state_->mutex
  std::size_t maxThreads_;
  std::chrono::milliseconds stopWait_;
};

}  // namespace tesmarind
