/*
 * Drives the engine's run bookkeeping by hand, with fakes for files, shell, job threads and the
 * event sink. The run number, cancel flag, parked target and launcher to reopen sit in one state
 * behind withState. Starting a job or cancelling changes the number, while emitting and failing
 * compare the number they are given with it, so a report from an older run goes unheard. Spawned
 * jobs stay queued here, which lets a test read the state before a job has run.
 */
#include "flow/engine.hpp"

#include <gtest/gtest.h>

#include "flow/engine_fixture.hpp"

namespace tesmarind::test {
namespace {

const std::string launcherExe = "C:\\Games\\Tesmarind Launcher\\Tesmarind Launcher.exe";

TEST(EmitForRun, OnlyTheCurrentRunIsHeard) {
  EngineFixture f;
  f.engine.withState([](EngineState& s) { s.runId = 7; });
  EXPECT_FALSE(f.engine.emitForRun(6, "progress", nullptr));
  EXPECT_TRUE(f.engine.emitForRun(7, "launcher-open", nullptr));
  ASSERT_EQ(f.events->size(), 1u);
  EXPECT_EQ(f.events->events()[0], (nlohmann::json{{"event", "launcher-open"}, {"data", nullptr}}));
}

// failRun takes launcherToReopen out of the state even when the program file is gone, so a second
// failure finds nothing to open. A stale number leaves it in place: in the third case run 2 fails
// while run 3 is current, nothing opens, and the later failure of run 3 does the one reopening.
TEST(FailRun, ReopensTheClosedLauncherOnceAndOnlyForTheCurrentRun) {
  struct Case {
    const char* name;
    std::uint64_t failingRun;
    bool programExists;
    bool sent;
    bool reopened;
  };
  const Case cases[] = {
      {"current run, program there", 3, true, true, true},
      {"current run, program gone", 3, false, true, false},
      {"stale run", 2, true, false, false},
  };
  for (const auto& c : cases) {
    EngineFixture f;
    if (c.programExists) f.files->addFile(launcherExe);
    f.engine.withState([](EngineState& s) {
      s.runId = 3;
      s.launcherToReopen = launcherExe;
    });
    f.engine.failRun(c.failingRun, "nsis", "the installer ended with code 2");
    EXPECT_EQ(f.events->size(), c.sent ? 1u : 0u) << c.name;
    if (c.sent) {
      EXPECT_EQ(f.events->events()[0]["data"],
                (nlohmann::json{{"kind", "nsis"}, {"message", "the installer ended with code 2"}}))
          << c.name;
    }
    EXPECT_EQ(f.shell->opened().size(), c.reopened ? 1u : 0u) << c.name;
    // A stale run leaves the launcher to the run that is current.
    EXPECT_EQ(f.state().launcherToReopen.has_value(), !c.sent) << c.name;

    // A second failure of the current run: reopened only if nobody did before.
    f.engine.failRun(3, "nsis", "again");
    const bool reopenedOnce = c.reopened || (!c.sent && c.programExists);
    EXPECT_EQ(f.shell->opened().size(), reopenedOnce ? 1u : 0u) << c.name << ": a second failure";
  }
}

// A new engine has run number 0, so a failure of run 0 counts as current. The fake shell records
// the attempt although it refuses it, and the refusal adds no second error event.
TEST(FailRun, AFailedReopenIsIgnored) {
  EngineFixture f;
  f.files->addFile(launcherExe);
  f.shell->setOpenResult(std::unexpected(std::string("Access is denied. (os error 5)")));
  f.engine.withState([](EngineState& s) { s.launcherToReopen = launcherExe; });
  f.engine.failRun(0, "uac", "UAC was cancelled");
  EXPECT_EQ(f.events->names(), std::vector<std::string>{"error"});
  EXPECT_EQ(f.shell->opened(), std::vector<std::string>{launcherExe});
}

TEST(StartJob, EachJobGetsANewRunAndStopsThePreviousOne) {
  EngineFixture f;
  // Fetched before the start because startJob puts a new flag in the state instead of resetting
  // the old one. The copies in run1 and run2 therefore keep pointing at the flag of their own run.
  const auto firstFlag = f.state().cancelFlag;
  f.engine.startJob(FreshInstall{"C:\\Games\\Tesmarind Launcher", true});
  const auto run1 = f.state();
  f.engine.startJob(FreshInstall{"C:\\Games\\Tesmarind Launcher", true});
  const auto run2 = f.state();

  EXPECT_TRUE(firstFlag->load());
  EXPECT_EQ(run1.runId, 1u);
  EXPECT_TRUE(run1.cancelFlag->load()) << "the second start stops the first run";
  EXPECT_EQ(run2.runId, 2u);
  EXPECT_FALSE(run2.cancelFlag->load());
  EXPECT_EQ(f.jobs->spawned(), 2);
  EXPECT_EQ(f.engine.runningJobs(), 2u);

  // A job that is dropped unrun still stops counting.
  f.jobs->dropAll();
  EXPECT_EQ(f.engine.runningJobs(), 0u);
}

TEST(StartJob, DoesNotLookAtTheInstallerFlag) {
  EngineFixture f;
  f.engine.withState([](EngineState& s) { s.installerRunning = true; });
  f.engine.startJob(RepairInstall{{"C:\\Games\\Tesmarind Launcher", "1.0.0", InstallScope::CurrentUser}});
  EXPECT_EQ(f.state().runId, 1u);
  EXPECT_EQ(f.jobs->spawned(), 1);
}

TEST(CancelRun, StopsTheRunUnlessItsInstallerIsRunning) {
  for (const bool installerRunning : {false, true}) {
    EngineFixture f;
    f.engine.withState([&](EngineState& s) {
      s.runId = 4;
      s.installerRunning = installerRunning;
      s.parkedTarget = FreshInstall{"C:\\Games\\Tesmarind Launcher", true};
      s.launcherToReopen = launcherExe;
    });
    const auto flag = f.state().cancelFlag;
    f.engine.cancelRun();
    // Cancelling twice is not the same as once: run 4 becomes 5 and then 6. With the installer
    // running both calls change nothing and the number stays 4.
    f.engine.cancelRun();
    const auto after = f.state();
    EXPECT_EQ(flag->load(), !installerRunning);
    EXPECT_EQ(after.runId, installerRunning ? 4u : 6u) << "each cancel opens a new run number";
    EXPECT_EQ(after.parkedTarget.has_value(), installerRunning);
    EXPECT_EQ(after.launcherToReopen, launcherExe) << "a cancel leaves the launcher to reopen alone";
    EXPECT_EQ(f.events->size(), 0u) << "a cancel is silent";
  }
}

}  // namespace
}  // namespace tesmarind::test
