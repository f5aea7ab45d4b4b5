// The thread starter of a system that cannot start any more threads: every
// request is refused (the work is dropped unrun) and counted. Any thread.
#pragma once
#include <atomic>
#include <memory>

#include "common/thread_start.hpp"

namespace tesmarind::test {

inline ThreadStarter refusingThreads(std::shared_ptr<std::atomic<int>> asked = std::make_shared<std::atomic<int>>()) {
  return [asked](ThreadWork) -> std::optional<std::thread> {
    ++*asked;
    return std::nullopt;
  };
}

}  // namespace tesmarind::test
