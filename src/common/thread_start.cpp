#include "common/thread_start.hpp"

#include <memory>
#include <mutex>
#include <system_error>

namespace tesmarind {

std::optional<std::thread> startThread(ThreadWork work) noexcept {
  // std::thread reports a refused thread only by throwing; this is the one
  // place that hears it.
  try {
    return std::thread(std::move(work));
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

bool startDetached(const ThreadStarter& starter, ThreadWork work) {
  // The work waits until its thread is detached. MinGW's winpthreads
  // (mingw-w64 10) gives the record of a thread that ended before its
  // pthread_detach back to the pool while that thread is still exiting, and
  // the exit then clears the record again, by then another new thread's: that
  // thread spins for ever at its next thread-specific value (a run that
  // stopped between two requests). A thread detached before it ends gives its
  // record back itself, and its exit leaves it alone.
  auto gate = std::make_shared<std::mutex>();
  gate->lock();
  std::optional<std::thread> thread = starter([gate, work = std::move(work)]() mutable {
    { const std::lock_guard detached(*gate); }
    work();
  });
  if (thread) thread->detach();
  gate->unlock();
  return thread.has_value();
}

}  // namespace tesmarind
