#include "lib/blocking_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace tesmarind {
namespace {

TEST(BlockingPool, ALongTaskDoesNotHoldUpTheNextOne) {
  BlockingPool pool(4);
  std::promise<void> release;
  auto released = release.get_future().share();
  std::promise<void> second;
  pool.post([released] { released.wait(); });
  pool.post([&second] { second.set_value(); });
  EXPECT_EQ(second.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
  release.set_value();
}

TEST(BlockingPool, RunsEveryTaskBeforeItIsDestroyed) {
  std::atomic<int> ran{0};
  {
    BlockingPool pool(2);
    for (int i = 0; i < 50; ++i) pool.post([&ran] { ++ran; });
  }
  EXPECT_EQ(ran.load(), 50);
}

TEST(BlockingPool, ABodyStillRunningAtTheEndDoesNotHoldUpTheDestructor) {
  // The program is ending while a body waits (the launcher's 10-second close
  // wait): the pool goes after its short wait; the body ends later on its own.
  auto release = std::make_shared<std::promise<void>>();
  auto finished = std::make_shared<std::promise<void>>();
  const auto start = std::chrono::steady_clock::now();
  {
    BlockingPool pool(2, std::chrono::milliseconds(50));
    pool.post([released = release->get_future().share(), finished] {
      released.wait();
      finished->set_value();
    });
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  release->set_value();
  EXPECT_EQ(finished->get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

}  // namespace
}  // namespace tesmarind
