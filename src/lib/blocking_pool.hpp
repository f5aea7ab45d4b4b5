// The pool for blocking command bodies. It grows a thread whenever a task
// arrives and no worker is idle (up to a cap), because bodies may block for
// long (a folder dialog, a 10-second wait for the launcher), and one such body
// must not hold up the others. post() may be called from any thread; the
// destructor waits for queued and running tasks to end.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tesmarind {

class BlockingPool {
 public:
  explicit BlockingPool(std::size_t maxThreads = 64);
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  void post(std::function<void()> task);

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  std::size_t maxThreads_;
  bool stopping_ = false;
};

}  // namespace tesmarind
