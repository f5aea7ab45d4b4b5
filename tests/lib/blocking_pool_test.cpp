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

}  // namespace
}  // namespace tesmarind
