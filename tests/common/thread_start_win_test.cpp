#include "common/thread_start.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace tesmarind {
namespace {

using namespace std::chrono_literals;

// ntdll's loader lock, held by the test so that a thread that has ended its
// work cannot finish exiting (its DLL_THREAD_DETACH calls wait for the lock).
class LoaderLock {
 public:
  LoaderLock() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    lock_ = reinterpret_cast<LockFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrLockLoaderLock")));
    unlock_ = reinterpret_cast<UnlockFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrUnlockLoaderLock")));
  }
  ~LoaderLock() { release(); }
  bool take() { return held_ = lock_ && unlock_ && lock_(0, nullptr, &cookie_) >= 0; }
  void release() {
    if (held_) unlock_(0, cookie_);
    held_ = false;
  }

 private:
  using LockFn = LONG(NTAPI*)(ULONG, ULONG*, ULONG_PTR*);
  using UnlockFn = LONG(NTAPI*)(ULONG, ULONG_PTR);
  LockFn lock_ = nullptr;
  UnlockFn unlock_ = nullptr;
  ULONG_PTR cookie_ = 0;
  bool held_ = false;
};

// A detached thread whose work ended before it was detached must not leave
// its thread record to a later thread. Here the first thread's work may end
// before startDetached detaches it (the starter waits for it, as a fast
// machine may let it), and the thread cannot finish exiting while the test
// holds the loader lock (its DLL_THREAD_DETACH calls wait for it). The
// threads started meanwhile take records from the pool and, once they run,
// use thread-specific values (std::call_once keeps its callable there).
// MinGW's winpthreads would give the ended thread's record to one of them and
// then clear it in the ended thread's exit: that thread would spin for ever
// at its next thread-specific value.
TEST(StartDetachedWin, AThreadEndedBeforeItsDetachLeavesNoRecordToALaterThread) {
  LoaderLock loader;
  auto ran = std::make_shared<std::atomic<bool>>(false);
  auto locked = std::make_shared<std::atomic<bool>>(false);
  bool tookTheLock = false;
  const ThreadStarter endsBeforeDetach = [&](ThreadWork work) -> std::optional<std::thread> {
    auto thread = startThread(std::move(work));
    for (int i = 0; i < 50 && !ran->load(); ++i) std::this_thread::sleep_for(10ms);
    tookTheLock = loader.take();
    locked->store(true);
    std::this_thread::sleep_for(100ms);  // the work returns; its thread waits for the lock
    return thread;
  };
  ASSERT_TRUE(startDetached(endsBeforeDetach, [ran, locked] {
    ran->store(true);
    for (int i = 0; i < 500 && !locked->load(); ++i) std::this_thread::sleep_for(10ms);
  }));
  ASSERT_TRUE(tookTheLock);

  constexpr int kLater = 64;
  static std::once_flag once;
  auto finished = std::make_shared<std::atomic<int>>(0);
  for (int i = 0; i < kLater; ++i) {
    ASSERT_TRUE(startDetached(startThread, [finished] {
      for (int n = 0; n < 1000; ++n) std::call_once(once, [] {});
      finished->fetch_add(1);
    }));
  }
  loader.release();
  for (int i = 0; i < 1000 && finished->load() < kLater; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(finished->load(), kLater) << "a thread never finished its work";
  EXPECT_TRUE(ran->load());
}

}  // namespace
}  // namespace tesmarind
