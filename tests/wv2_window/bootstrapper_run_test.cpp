/*
 * Checks runBootstrapper from start to end with fake files and a fake program runner. It writes
 * the carried bytes into a new folder under the given one, opens the file held, runs it, and
 * removes the folder afterwards. A program that exits gives BootstrapperEnded with its exit code;
 * a failure at an earlier step, or a program that did not start or was cancelled, gives
 * BootstrapperNotRun. The tests steer each step through the error fields of the fakes and the
 * runner's outcome.
 */
#include "wv2_window/bootstrapper_run.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "doubles/fake_program_runner.hpp"
#include "doubles/fake_work_files.hpp"

namespace tesmarind {
namespace {

using test::FakeProgramRunner;
using test::FakeWorkFiles;

std::vector<std::byte> carriedBytes() {
  std::vector<std::byte> b(70000);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::byte>(i * 31 % 251);
  return b;
}

class RunBootstrapper : public ::testing::Test {
 protected:
  // Reads the fixture's fields at the time of the call, so a test sets its errors and outcomes
  // first and can call this again after changing them.
  BootstrapperResult run() { return runBootstrapper(files, runner, "C:\\Temp", carried); }
  std::vector<std::byte> carried = carriedBytes();
  FakeWorkFiles files;
  FakeProgramRunner runner;
};

TEST_F(RunBootstrapper, WritesChecksRunsSilentlyAndCleansUp) {
  std::optional<std::string> seenBytes;
  bool heldWhileRunning = false;
  // The handler looks at the file during the run, the one moment when it must be both present and
  // held; after run() returns, the folder is gone.
  runner.setHandler([&](const test::RunCall& call) {
    seenBytes = files.fileBytes(call.program);
    heldWhileRunning = files.isHeld(call.program);
    return RunOutcome{RunOutcome::Exited{0x80070005}};
  });
  // The exit code comes back unchanged, and even one that signals an error counts as ended, not as
  // not run.
  EXPECT_EQ(run(), BootstrapperResult{BootstrapperEnded{0x80070005}});
  const auto calls = runner.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].program.starts_with("C:\\Temp\\TesmarindSetup-"));
  EXPECT_TRUE(calls[0].program.ends_with("\\MicrosoftEdgeWebview2Setup.exe"));
  EXPECT_EQ(calls[0].arguments, "/silent /install");
  EXPECT_FALSE(calls[0].elevate);
  ASSERT_TRUE(seenBytes);
  EXPECT_EQ(seenBytes->size(), carried.size());
  EXPECT_EQ(std::memcmp(seenBytes->data(), carried.data(), carried.size()), 0);
  EXPECT_TRUE(heldWhileRunning);
  EXPECT_EQ(files.removedFolders().size(), 1u);
  EXPECT_EQ(files.openTargets(), 0);
  EXPECT_FALSE(files.isHeld(calls[0].program));
  EXPECT_FALSE(files.fileBytes(calls[0].program));  // removed with its folder
}

TEST_F(RunBootstrapper, FailuresBeforeTheRunMeanNotRunAndNothingStarts) {
  files.folderError = WorkFolderError{5, "Access is denied. (os error 5)"};
  EXPECT_EQ(run(), BootstrapperResult{BootstrapperNotRun{}});
  EXPECT_TRUE(files.removedFolders().empty());  // nothing was made
  // Each error is cleared before the next is set, so that every run fails at its own step and not
  // at an earlier one.
  files.folderError.reset();

  files.createError = "The file exists. (os error 80)";
  EXPECT_EQ(run(), BootstrapperResult{BootstrapperNotRun{}});
  files.createError.reset();

  // The 70000 carried bytes do not fit in 1000, so the write fails after the file was created.
  files.diskCapacity = 1000;
  EXPECT_EQ(run(), BootstrapperResult{BootstrapperNotRun{}});
  files.diskCapacity.reset();

  files.openError = "The process cannot access the file. (os error 32)";
  EXPECT_EQ(run(), BootstrapperResult{BootstrapperNotRun{}});
  files.openError.reset();

  files.readError = "The device is not ready. (os error 21)";
  EXPECT_EQ(run(), BootstrapperResult{BootstrapperNotRun{}});

  EXPECT_TRUE(runner.calls().empty());
  // Five runs failed, but the first could not make its folder, which leaves four to remove.
  EXPECT_EQ(files.removedFolders().size(), 4u);  // every folder that was made is gone
}

TEST_F(RunBootstrapper, ProgramThatDidNotStartOrWasCancelledIsNotRun) {
  runner.setOutcome(RunOutcome{RunOutcome::NotStarted{193}});
  EXPECT_EQ(run(), BootstrapperResult{BootstrapperNotRun{}});
  runner.setOutcome(RunOutcome{RunOutcome::Cancelled{}});
  EXPECT_EQ(run(), BootstrapperResult{BootstrapperNotRun{}});
  // The folder is removed even when the program never started or was cancelled.
  EXPECT_EQ(files.removedFolders().size(), 2u);
}

TEST_F(RunBootstrapper, EveryAttemptUsesANewFolder) {
  run();
  run();
  const auto calls = runner.calls();
  ASSERT_EQ(calls.size(), 2u);
  // The file name is the same in each run, so differing paths mean differing folders.
  EXPECT_NE(calls[0].program, calls[1].program);
}

}  // namespace
}  // namespace tesmarind
