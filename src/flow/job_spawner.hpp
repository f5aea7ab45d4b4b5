// Port: starts a background job on a thread of its own and returns at once.
// Callable from any thread.
#pragma once
#include <functional>

namespace tesmarind {

class JobSpawner {
 public:
  virtual ~JobSpawner() = default;
  virtual void spawn(std::function<void()> job) = 0;
};

// The real spawner: one detached thread per job. A job holds its own copy of
// the engine, so nothing it uses is freed under it.
class ThreadJobSpawner final : public JobSpawner {
 public:
  void spawn(std::function<void()> job) override;
};

}  // namespace tesmarind
