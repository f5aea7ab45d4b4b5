/*
 * Checks that callWithin turns a slow call or a refused thread into an error value, and that the
 * network limits give name lookup the same bound as connecting.
 */
#include "net/bounded_call.hpp"

#include <gtest/gtest.h>

#include <future>

#include "doubles/refusing_threads.hpp"
#include "net/network_limits.hpp"

namespace tesmarind::test {
namespace {

using namespace std::chrono_literals;

TEST(CallWithin, AnswersWhatTheCallReturns) {
  const auto r = callWithin<std::string>(10s, [] { return std::string("203.0.113.7"); });
  EXPECT_EQ(r, std::string("203.0.113.7"));
}

TEST(CallWithin, GivesUpOnACallThatDoesNotReturnAndDropsItsLateResult) {
  // A lookup stuck in the system until the test lets it go.
  std::promise<void> release;
  auto released = release.get_future().share();
  std::promise<void> finished;
  auto done = finished.get_future();
  // The call owns its promise and a copy of the shared future, so it can go on after callWithin
  // has returned without touching that call's stack.
  const auto r = callWithin<int>(20ms, [released, finished = std::move(finished)]() mutable {
    released.wait();
    finished.set_value();
    return 1;
  });
  EXPECT_EQ(r, std::unexpected(BoundedCallError::TimedOut));
  // Let go after the timeout was seen; the finished promise then shows that the abandoned call
  // runs to its end.
  release.set_value();
  EXPECT_EQ(done.wait_for(10s), std::future_status::ready) << "the late call still ends, unobserved";
}

TEST(CallWithin, NoThreadIsAValue) {
  auto asked = std::make_shared<std::atomic<int>>(0);
  bool ran = false;
  // The single request for a thread is refused, so the error comes without waiting for the 10 s
  // limit and the callable never runs.
  const auto r = callWithin<int>(
      10s,
      [&] {
        ran = true;
        return 1;
      },
      refusingThreads(asked));
  EXPECT_EQ(r, std::unexpected(BoundedCallError::NoThread));
  EXPECT_EQ(*asked, 1);
  EXPECT_FALSE(ran);
}

TEST(NetworkLimits, NameResolutionIsBoundedLikeConnecting) {
  // WinHTTP reads 0 as "no limit": a resolver that never answers would hang
  // the request for ever.
  EXPECT_GT(sessionTimeouts.resolveMs, 0);
  EXPECT_EQ(sessionTimeouts.resolveMs, sessionTimeouts.connectMs);
  EXPECT_EQ(std::chrono::milliseconds(sessionTimeouts.connectMs), 15s);
  EXPECT_EQ(nameLookupLimit, connectLimit);
}

}  // namespace
}  // namespace tesmarind::test
