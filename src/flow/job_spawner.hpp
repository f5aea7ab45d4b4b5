// Port: starts a background job on a thread of its own and returns at once.
// Callable from any thread.
#pragma once
#include <functional>

#include "common/thread_start.hpp"

namespace tesmarind {

class JobSpawner {
 public:
  virtual ~JobSpawner() = default;
  // Whether the job was started; when not, it has been dropped unrun.
  [[nodiscard]] virtual bool spawn(std::function<void()> job) = 0;
};

// The real spawner: one detached thread per job. A job holds its own copy of
// the engine, so nothing it uses is freed under it.
class ThreadJobSpawner final : public JobSpawner {
 public:
  explicit ThreadJobSpawner(ThreadStarter threads = startThread) : threads_(std::move(threads)) {}
  bool spawn(std::function<void()> job) override;

 private:
  ThreadStarter threads_;
};

}  // namespace tesmarind
