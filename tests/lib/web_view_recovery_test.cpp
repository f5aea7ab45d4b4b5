/*
 * Plays timed failure reports into a ProcessFailurePolicy and compares the answers with tables,
 * then checks the retry limit of CreationPolicy. Each table is one call of play, which feeds its
 * rows in order to a policy of its own, so counts and streaks carry from row to row but not from
 * table to table. Time is passed in as an argument, so minutes of failures run without waiting.
 */
#include "lib/web_view_recovery.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tesmarind {
namespace {

using namespace std::chrono_literals;
// onFailure takes the kind as a plain integer; one table also passes a bare 7, which must be
// answered like a helper process.
constexpr std::uint32_t browser = 0, render = 1, unresponsive = 2, frame = 3, utility = 4;

struct Report {
  std::uint32_t kind;
  // Offset from the start of the table, not from the row before.
  std::chrono::milliseconds at;
  Recovery expected;
};

void play(const char* name, const std::vector<Report>& reports) {
  ProcessFailurePolicy policy;
  // An hour past the clock's epoch, so no report carries the default time_point value.
  const auto start = RecoveryClock::time_point{} + 1h;
  // A mismatch does not stop the loop; the later rows still run, and the row index in the message
  // tells which one differed.
  for (std::size_t i = 0; i < reports.size(); ++i)
    EXPECT_EQ(policy.onFailure(reports[i].kind, start + reports[i].at), reports[i].expected)
        << name << ", report " << i;
}

TEST(ProcessFailurePolicy, EachKindGetsItsOwnRecoveryWithinTheBound) {
  play("browser then page process", {{browser, 0ms, Recovery::NewWebView}, {render, 1s, Recovery::Reload}});
  play("helper processes come back by themselves",
       {{frame, 0ms, Recovery::None}, {utility, 1s, Recovery::None}, {7, 2s, Recovery::None}});
  // New web views and reloads share one count: 0 s, 10 s and 20 s use up the three, so the page
  // process exit at 30 s gives up although it is only the second of its kind.
  play("past three comebacks in five minutes the page gives up", {{browser, 0s, Recovery::NewWebView},
                                                                  {render, 10s, Recovery::Reload},
                                                                  {browser, 20s, Recovery::NewWebView},
                                                                  {render, 30s, Recovery::GiveUp},
                                                                  {browser, 40s, Recovery::GiveUp}});
  // At 300 s the comeback from 0 s is exactly five minutes old and has dropped out, so another is
  // allowed. At 305 s those from 10 s, 20 s and 300 s still count. By 320 s the first two of these
  // are gone as well, so an earlier GiveUp is not final.
  play("comebacks older than five minutes no longer count", {{browser, 0s, Recovery::NewWebView},
                                                             {browser, 10s, Recovery::NewWebView},
                                                             {browser, 20s, Recovery::NewWebView},
                                                             {browser, 300s, Recovery::NewWebView},
                                                             {browser, 305s, Recovery::GiveUp},
                                                             {render, 320s, Recovery::Reload}});
}

TEST(ProcessFailurePolicy, AnUnresponsivePageIsReloadedOnlyAfterTwentySecondsOfReportsAndNeverGivesUp) {
  // The reload at 20 s ends the streak and the report at 25 s opens the next, which is 20 s long
  // at 45 s. The gap from 30 s to 40 s is exactly 10 s and does not break it.
  play("reports every 5 s: reload at 20 s, then a new streak", {{unresponsive, 0s, Recovery::None},
                                                                {unresponsive, 5s, Recovery::None},
                                                                {unresponsive, 10s, Recovery::None},
                                                                {unresponsive, 15s, Recovery::None},
                                                                {unresponsive, 20s, Recovery::Reload},
                                                                {unresponsive, 25s, Recovery::None},
                                                                {unresponsive, 30s, Recovery::None},
                                                                {unresponsive, 40s, Recovery::None},
                                                                {unresponsive, 45s, Recovery::Reload}});
  // The 11 s between the reports at 8 s and 19 s restart the count at 19 s, so the reload comes at
  // 39 s. Counted from 0 s it would have come at 27 s.
  play("a pause of more than 10 s between reports starts the count again", {{unresponsive, 0s, Recovery::None},
                                                                            {unresponsive, 8s, Recovery::None},
                                                                            {unresponsive, 19s, Recovery::None},
                                                                            {unresponsive, 27s, Recovery::None},
                                                                            {unresponsive, 35s, Recovery::None},
                                                                            {unresponsive, 39s, Recovery::Reload}});
  // The streak from 3 s is 20 s long at 23 s, but the three comebacks are used up, so the answer
  // is None where an exited process would get GiveUp.
  play("past the bound an unresponsive page is left alone, not given up", {{browser, 0s, Recovery::NewWebView},
                                                                           {browser, 1s, Recovery::NewWebView},
                                                                           {browser, 2s, Recovery::NewWebView},
                                                                           {unresponsive, 3s, Recovery::None},
                                                                           {unresponsive, 8s, Recovery::None},
                                                                           {unresponsive, 13s, Recovery::None},
                                                                           {unresponsive, 18s, Recovery::None},
                                                                           {unresponsive, 23s, Recovery::None},
                                                                           {unresponsive, 28s, Recovery::None}});
  play("a process that exits ends the streak", {{unresponsive, 0s, Recovery::None},
                                                {unresponsive, 15s - 1ms, Recovery::None},
                                                {render, 15s, Recovery::Reload},
                                                {unresponsive, 16s, Recovery::None},
                                                {unresponsive, 21s, Recovery::None}});
}

TEST(CreationPolicy, AFailedCreationIsTriedAgainAfterAPauseUpToFourAttemptsPerBringUp) {
  CreationPolicy policy;
  policy.start();
  // The first creation and three retries make the four attempts, so three failures return a pause
  // and the fourth returns none.
  for (int retry = 1; retry <= 3; ++retry) {
    const auto pause = policy.failed();
    ASSERT_TRUE(pause) << retry;
    EXPECT_GT(pause->count(), 0);
  }
  EXPECT_FALSE(policy.failed()) << "four attempts made";
  // start() clears the count, so the next failure is again the first of four.
  policy.start();
  EXPECT_TRUE(policy.failed()) << "a comeback counts again";
}

}  // namespace
}  // namespace tesmarind
