#include "common/thread_start.hpp"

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
  std::optional<std::thread> thread = starter(std::move(work));
  if (!thread) return false;
  thread->detach();
  return true;
}

}  // namespace tesmarind
