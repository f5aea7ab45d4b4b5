#include "flow/window_close.hpp"

#include <gtest/gtest.h>

#include "flow/engine_fixture.hpp"

namespace tesmarind::test {
namespace {

using namespace std::chrono_literals;

// A kept download in a work folder of the fake, as a finished run leaves it.
void keepADownload(EngineFixture& f) {
  const auto folder = f.workFiles->createWorkFolder(tempRoot).value();
  const std::string path = folder + "\\TesmarindLauncher-Setup-1.0.0.exe";
  f.workFiles->putFile(path, "MZ");
  // The LockedFile takes over the open handle, which closes when the last shared_ptr to it goes.
  // The folder can be deleted only after that.
  auto held = f.workFiles->openHeld(path).value();
  f.engine.withState([&](EngineState& s) {
    s.verifiedDownload =
        VerifiedDownload{"1.0.0", folder, std::make_shared<const LockedFile>(path, std::move(held)), {}};
  });
}

TEST(ShutdownOnClose, IsRefusedWhileTheInstallerRuns) {
  EngineFixture f;
  keepADownload(f);
  f.engine.withState([](EngineState& s) { s.installerRunning = true; });
  EXPECT_EQ(shutdownOnClose(f.engine), CloseDecision::Refuse);
  // A refusal must leave the run alone: an unchanged id means it has not been cancelled.
  EXPECT_EQ(f.state().runId, 0u);
  EXPECT_TRUE(f.state().verifiedDownload.has_value());
  EXPECT_TRUE(f.workFiles->removedFolders().empty());
}

TEST(ShutdownOnClose, CancelsAndDeletesTheKeptDownload) {
  EngineFixture f;
  keepADownload(f);
  // Just the folder name is copied out. A local copy of the whole state would share the LockedFile
  // and keep its handle open during the deletion.
  const auto folder = f.state().verifiedDownload->workFolder;
  f.engine.withState([](EngineState& s) { s.parkedTarget = FreshInstall{"D:\\Tesmarind Launcher", true}; });
  EXPECT_EQ(shutdownOnClose(f.engine), CloseDecision::Proceed);
  const auto after = f.state();
  // The run id moves from 0 to 1, the same single step that the cancel command makes.
  EXPECT_EQ(after.runId, 1u);
  EXPECT_FALSE(after.parkedTarget.has_value());
  EXPECT_FALSE(after.verifiedDownload.has_value());
  EXPECT_EQ(f.workFiles->removedFolders(), std::vector<std::string>{folder});
  EXPECT_FALSE(f.workFiles->fileBytes(folder + "\\TesmarindLauncher-Setup-1.0.0.exe").has_value())
      << "the handle was closed before the folder went";
  EXPECT_TRUE(f.clock->sleeps().empty()) << "no job to wait for";
}

TEST(ShutdownOnClose, NoRunStartsOnceTheWindowMayClose) {
  EngineFixture f;
  ASSERT_EQ(shutdownOnClose(f.engine), CloseDecision::Proceed);
  const auto runId = f.state().runId;
  // An install command that was already on its way when the close went through.
  f.engine.startJob(FreshInstall{"D:\\Tesmarind Launcher", true});
  // The late command spawns nothing, and the run id stays where the close left it.
  EXPECT_EQ(f.jobs->spawned(), 0);
  EXPECT_EQ(f.state().runId, runId);
}

TEST(ShutdownOnClose, WaitsAtMostThreeSecondsForRunningJobs) {
  EngineFixture f;
  f.engine.startJob(FreshInstall{"D:\\Tesmarind Launcher", true});  // held: it never ends
  EXPECT_EQ(shutdownOnClose(f.engine), CloseDecision::Proceed);
  EXPECT_EQ(f.clock->elapsed(), 3s);
  // 3 s in pauses of 50 ms make 60 sleeps. The close then proceeds with the job still running.
  EXPECT_EQ(f.clock->sleeps().size(), 60u);
  EXPECT_EQ(f.clock->sleeps().front(), 50ms);
}

TEST(ShutdownOnClose, EndsTheWaitWhenTheJobsEnd) {
  EngineFixture f;
  f.engine.startJob(FreshInstall{"D:\\Tesmarind Launcher", true});
  f.clock->onSleep([&] {
    // The fourth pause of 50 ms reaches 200 ms and drops the job, so the wait ends there instead
    // of going on to three seconds.
    if (f.clock->elapsed() >= 200ms) f.jobs->dropAll();
  });
  EXPECT_EQ(shutdownOnClose(f.engine), CloseDecision::Proceed);
  EXPECT_EQ(f.clock->elapsed(), 200ms);
}

}  // namespace
}  // namespace tesmarind::test
