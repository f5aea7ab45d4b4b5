// The close rule against a run on its way to the launcher's installer: a close
// allowed before the installer starts keeps it from starting; an installer
// that started refuses every close until it ends, also when another run comes
// and goes meanwhile. Jobs run on the test's thread, and the fakes' hooks let
// the test act at the run's last port call before the installer and inside it,
// so each order is the same on every run.
#include <gtest/gtest.h>

#include "flow/engine_fixture.hpp"
#include "flow/install_command.hpp"
#include "flow/run_payloads.hpp"
#include "flow/window_close.hpp"
#include "support/signed_release.hpp"

namespace tesmarind::test {
namespace {

using nlohmann::json;

const std::string version = "1.2.10";
const std::string chosen = "D:\\Games";
const std::string installFolder = "D:\\Games\\Tesmarind Launcher";

struct CloseRuleFixture : EngineFixture {
  CloseRuleFixture() : release(makeRelease(version, installerBytes())) { serve(*http, release); }

  // The launcher's installer as the fake runs it; `during` runs while it runs.
  void nsisInstalls(std::function<void()> during = {}) {
    runner->setHandler([this, during](const RunCall&) {
      if (during) during();
      install(InstallScope::CurrentUser, installFolder, version);
      return RunOutcome{RunOutcome::Exited{0}};
    });
  }

  SignedRelease release;
};

TEST(CloseRule, ACloseAllowedJustBeforeTheInstallerStartsKeepsItFromStarting) {
  CloseRuleFixture f;
  f.nsisInstalls();
  std::optional<CloseDecision> decision;
  // The run has its download and asks whether another installer is open; the
  // window closes right then, before the run marks its installer as running.
  f.shell->onOtherInstallerCheck([&] {
    if (!decision) decision = shutdownOnClose(f.engine);
  });
  ASSERT_TRUE(installCommand(f.engine, {chosen, true}));
  f.jobs->runAll();

  ASSERT_EQ(decision, CloseDecision::Proceed);
  EXPECT_TRUE(f.runner->calls().empty()) << "no installer after an allowed close";
  const auto names = f.events->names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "installing"), 0);
  EXPECT_FALSE(f.state().installerRunning);
  EXPECT_FALSE(f.state().verifiedDownload.has_value());
  EXPECT_EQ(f.workFiles->removedFolders().size(), 1u) << "the close deleted the download it kept";
  EXPECT_EQ(f.engine.runningJobs(), 0u);
  // A command that was on its way starts nothing either.
  ASSERT_TRUE(installCommand(f.engine, {chosen, true}));
  EXPECT_EQ(f.jobs->held(), 0u);
}

TEST(CloseRule, AnInstallerThatStartedRefusesTheCloseUntilItEnds) {
  CloseRuleFixture f;
  std::optional<CloseDecision> during;
  f.nsisInstalls([&] { during = shutdownOnClose(f.engine); });
  ASSERT_TRUE(installCommand(f.engine, {chosen, true}));
  f.jobs->runAll();

  EXPECT_EQ(during, CloseDecision::Refuse);
  EXPECT_EQ(f.events->names().back(), "done") << "the refused close did not touch the run";
  EXPECT_FALSE(f.state().installerRunning);
  EXPECT_EQ(shutdownOnClose(f.engine), CloseDecision::Proceed);
}

TEST(CloseRule, OnlyTheRunThatStartedTheInstallerClearsTheMark) {
  CloseRuleFixture f;
  std::optional<CloseDecision> afterNewerRun;
  bool first = true;
  // While the first run's installer runs, the page starts another run, which
  // reuses the kept download and reaches its own installer start.
  f.nsisInstalls([&] {
    if (!std::exchange(first, false)) return;
    ASSERT_TRUE(installCommand(f.engine, {chosen, true}));
    f.jobs->runAll();
    afterNewerRun = shutdownOnClose(f.engine);
  });
  ASSERT_TRUE(installCommand(f.engine, {chosen, true}));
  f.jobs->runAll();

  EXPECT_EQ(afterNewerRun, CloseDecision::Refuse) << "the first installer still runs";
  EXPECT_EQ(f.runner->calls().size(), 1u) << "the newer run started no second installer";
  const auto size = f.release.info.size;
  EXPECT_EQ(f.events->events(),
            (std::vector<json>{progress(0, size), progress(size, size), eventPayload("installing", nullptr),
                               progress(size, size),
                               eventPayload("error", {{"kind", "other-installer"},
                                                      {"message", "another Tesmarind Launcher installer is open"}})}))
      << "the superseded first run ends silently";
  EXPECT_FALSE(f.state().installerRunning) << "cleared when the first installer ended";
  EXPECT_EQ(shutdownOnClose(f.engine), CloseDecision::Proceed);
}

}  // namespace
}  // namespace tesmarind::test
