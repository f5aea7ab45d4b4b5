// A blocking call that has no time limit of its own (a system name lookup),
// made on a thread of its own so that its caller waits at most a given time.
// A call that overruns is left to finish by itself and its result is dropped:
// the waiter and the worker share the result's slot, so neither frees it
// under the other. Callable from any thread.
#pragma once
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "common/result.hpp"
#include "common/thread_start.hpp"

namespace tesmarind {

enum class BoundedCallError { TimedOut, NoThread };

template <class T, class Work>
Result<T, BoundedCallError> callWithin(std::chrono::milliseconds limit, Work work,
                                       const ThreadStarter& threads = startThread) {
  struct Slot {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<T> value;
  };
  auto slot = std::make_shared<Slot>();
  const bool started = startDetached(threads, [slot, work = std::move(work)]() mutable {
    T value = work();
    {
      std::lock_guard lock(slot->mutex);
      slot->value = std::move(value);
    }
    slot->done.notify_all();
  });
  if (!started) return std::unexpected(BoundedCallError::NoThread);
  std::unique_lock lock(slot->mutex);
  if (!slot->done.wait_for(lock, limit, [&] { return slot->value.has_value(); }))
    return std::unexpected(BoundedCallError::TimedOut);
  return std::move(*slot->value);
}

}  // namespace tesmarind
