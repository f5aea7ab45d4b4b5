/*
 * Plays timed download reports through a ProgressReporter on a fake clock and compares the events
 * that come out. The reporter holds back reports that follow too closely, works out percent and
 * rate, and sends through the engine under its run number, so a newer run silences it.
 */
#include "flow/progress_reporter.hpp"

#include <gtest/gtest.h>

#include "flow/engine_fixture.hpp"

namespace tesmarind::test {
namespace {

using namespace std::chrono_literals;

struct Report {
  // Offsets count from the first report and not from the previous one, so they must not decrease
  // within a list.
  std::chrono::milliseconds at;  // since the first report
  std::uint64_t transferred;
  std::uint64_t total;
  std::optional<nlohmann::json> event;  // the "progress" data it must produce, if any
};

nlohmann::json progress(double percent, std::uint64_t transferred, std::uint64_t total, double rate) {
  return {{"percent", percent}, {"transferred", transferred}, {"total", total}, {"bytesPerSecond", rate}};
}

void play(const char* name, const std::vector<Report>& reports) {
  EngineFixture f;
  // Run 0 is the number of a new engine, so these reports count as current.
  ProgressReporter reporter(f.engine, 0);
  auto start = f.clock->now();
  std::vector<nlohmann::json> expected;
  for (const auto& r : reports) {
    f.clock->set(start + r.at);
    reporter.report(r.transferred, r.total);
    if (r.event) expected.push_back(eventPayload("progress", *r.event));
  }
  EXPECT_EQ(f.events->events(), expected) << name;
}

// Rates are bytes over the time the window spans: 200 bytes in 100 ms give 2000, and 5 bytes in 2
// s give 2.5, rounded to 3. In the last list the sample at 0 ms is dropped at 3000 ms, leaving
// 4000 bytes over 2 s, or 2000. At 3100 ms the one at 1000 ms is too old as well, leaving 3000
// bytes over 100 ms, or 30000.
TEST(ProgressReporter, PacesEventsAndMeasuresTheRate) {
  play("first report always goes out with rate 0", {{0ms, 0, 1000, progress(0, 0, 1000, 0)}});
  play("reports 50 ms apart: every other one", {{0ms, 0, 1000, progress(0, 0, 1000, 0)},
                                                {50ms, 100, 1000, std::nullopt},
                                                {100ms, 200, 1000, progress(20, 200, 1000, 2000)},
                                                {150ms, 300, 1000, std::nullopt},
                                                {200ms, 400, 1000, progress(40, 400, 1000, 2000)}});
  play("the final report is never held back",
       {{0ms, 0, 1000, progress(0, 0, 1000, 0)}, {10ms, 1000, 1000, progress(100, 1000, 1000, 100000)}});
  play("percent rounds down", {{0ms, 0, 3, progress(0, 0, 3, 0)}, {1000ms, 2, 3, progress(66, 2, 3, 2)}});
  play("total 0 gives percent 0", {{0ms, 0, 0, progress(0, 0, 0, 0)}});
  play("rate rounds halves away from zero",
       {{0ms, 0, 1000, progress(0, 0, 1000, 0)}, {2000ms, 5, 1000, progress(0, 5, 1000, 3)}});
  // Samples older than 2 s leave the window once three or more are queued.
  play("the rate window is about two seconds", {{0ms, 0, 100000, progress(0, 0, 100000, 0)},
                                                {1000ms, 1000, 100000, progress(1, 1000, 100000, 1000)},
                                                {3000ms, 5000, 100000, progress(5, 5000, 100000, 2000)},
                                                {3100ms, 8000, 100000, progress(8, 8000, 100000, 30000)}});
}

TEST(ProgressReporter, AStaleRunSendsNothing) {
  EngineFixture f;
  ProgressReporter reporter(f.engine, 0);
  f.engine.withState([](EngineState& s) { s.runId = 1; });
  reporter.report(0, 10);
  // Even a final report, which pacing never holds back, is dropped once the run number has moved
  // on.
  reporter.report(10, 10);
  EXPECT_EQ(f.events->size(), 0u);
}

}  // namespace
}  // namespace tesmarind::test
