/*
 * Drives repairCommand and closeLauncherCommand on an engine built from fakes, and checks after
 * each call the JSON answer, the events sent and what is left in the engine state. Both commands
 * start from parkedTarget if one is set, else from the registered installation. A condition that
 * may pass, such as a running game, puts the target back in parkedTarget so that the next command
 * can go on from it; a refused folder drops it. Each case first registers a launcher if it needs
 * one, then arranges processes and shell, then runs the command. The clock's onSleep hook lets a
 * case change the process list in the middle of a wait.
 */
#include "flow/repair_commands.hpp"

#include <gtest/gtest.h>

#include "flow/engine_fixture.hpp"

namespace tesmarind::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const std::string folder = "C:\\Games\\Tesmarind Launcher";
const std::string program = folder + "\\Tesmarind Launcher.exe";
const InstalledRecord record{folder, "1.0.0", InstallScope::CurrentUser};
const json success{{"success", true}};
const json stuck{{"error", "LAUNCHER_STUCK"}};
const json minecraft{{"error", "MINECRAFT_OPEN"}};

// The default image is the program in the registered folder. Passing an empty optional gives an
// entry known by its name alone, which the close command must still take for the registered
// launcher.
ProcessEntry launcherProcess(std::optional<std::string> image = program) {
  return {"Tesmarind Launcher.exe", std::move(image), 4242};
}
// The image lies in the launcher's own folder below roaming. With this entry in the process list,
// both commands answer MINECRAFT_OPEN.
ProcessEntry javaw() { return {"javaw.exe", std::string(roaming) + "\\Tesmarind Launcher\\Java\\bin\\javaw.exe", 77}; }

TEST(Repair, WithNothingToRepair) {
  EngineFixture f;
  // The command itself succeeds even though there is nothing to repair: the problem reaches the
  // page as an error event, not through the answer.
  EXPECT_EQ(repairCommand(f.engine), success);
  EXPECT_EQ(f.events->events(),
            std::vector<json>{eventPayload("error", {{"kind", "missing"}, {"message", "no installation to repair"}})});
  EXPECT_EQ(f.jobs->spawned(), 0);
}

TEST(Repair, StartsARunForTheInstalledLauncherAndRemembersIt) {
  EngineFixture f;
  f.install(InstallScope::CurrentUser, folder, "1.0.0");
  EXPECT_EQ(repairCommand(f.engine), success);
  EXPECT_EQ(f.jobs->spawned(), 1);
  // The record found in the registration is kept in the state, with its scope and version.
  EXPECT_EQ(f.state().knownInstall, record);
  EXPECT_EQ(f.events->size(), 0u);
}

TEST(Repair, ResumesAParkedFreshInstall) {
  EngineFixture f;
  f.install(InstallScope::CurrentUser, folder, "1.0.0");
  // The parked folder on D: differs from the registered one on C:, so the checks below can tell
  // which of the two the run was started for.
  f.engine.withState([](EngineState& s) { s.parkedTarget = FreshInstall{"D:\\Tesmarind Launcher", false}; });
  EXPECT_EQ(repairCommand(f.engine), success);
  EXPECT_EQ(f.jobs->spawned(), 1);
  // Starting the run takes the target out of its slot.
  EXPECT_FALSE(f.state().parkedTarget.has_value());
  EXPECT_FALSE(f.state().knownInstall.has_value()) << "a parked target needs no discovery";
}

TEST(Repair, ParksForMinecraft) {
  EngineFixture f;
  f.install(InstallScope::CurrentUser, folder, "1.0.0");
  f.processes->set({javaw()});
  EXPECT_EQ(repairCommand(f.engine), minecraft);
  // Nothing was parked beforehand: this target was built from the registered record, so a later
  // command can continue without being told what to repair.
  EXPECT_EQ(f.state().parkedTarget, (InstallTarget{RepairInstall{record}}));
  EXPECT_EQ(f.jobs->spawned(), 0);
}

TEST(Repair, RefusesARegisteredFolderTheRulesRefuse) {
  struct Case {
    std::string folder;
    std::string message;
  };
  // The first folder has no drive and fails as a path. The second is a valid absolute path, but it
  // is the place where the launcher keeps its data. The two differ in the message and share the
  // kind "folder".
  const Case cases[] = {
      {"Games\\Tesmarind Launcher", "folder not allowed: the registered folder is not valid (NotAbsolute)"},
      {std::string(roaming) + "\\Tesmarind Launcher", "folder not allowed: the launcher's data folder"},
  };
  for (const auto& c : cases) {
    EngineFixture f;
    f.install(InstallScope::CurrentUser, c.folder, "1.0.0");
    // As with a missing installation, the refusal travels as an event and the answer stays a
    // success.
    EXPECT_EQ(repairCommand(f.engine), success) << c.folder;
    EXPECT_EQ(f.events->events(),
              std::vector<json>{eventPayload("error", {{"kind", "folder"}, {"message", c.message}})})
        << c.folder;
    EXPECT_EQ(f.jobs->spawned(), 0);
    EXPECT_FALSE(f.state().parkedTarget.has_value()) << "the target is dropped";
  }
}

TEST(CloseLauncher, WithNothingToContinue) {
  EngineFixture f;
  // With no target to continue, the answer alone carries the problem; repair sends a "missing"
  // event in the same situation.
  EXPECT_EQ(closeLauncherCommand(f.engine), stuck);
  EXPECT_EQ(f.events->size(), 0u);
}

TEST(CloseLauncher, ALauncherAlreadyGoneStartsTheRunAtOnce) {
  EngineFixture f;
  f.install(InstallScope::CurrentUser, folder, "1.0.0");
  EXPECT_EQ(closeLauncherCommand(f.engine), success);
  EXPECT_EQ(f.jobs->spawned(), 1);
  // With no launcher in the process list there is nothing to ask to close, and so nothing to
  // reopen afterwards.
  EXPECT_TRUE(f.shell->closeRequests().empty());
  EXPECT_FALSE(f.state().launcherToReopen.has_value());
}

TEST(CloseLauncher, ClosesTheRegisteredLauncherAndRemembersToReopenIt) {
  // The second pass has a process without an image path. It still counts as the registered
  // launcher, whereas a path that points to another folder makes the command stop, as a case
  // further down shows.
  for (const auto& image : {std::optional<std::string>(program), std::optional<std::string>()}) {
    EngineFixture f;
    f.install(InstallScope::CurrentUser, folder, "1.0.0");
    f.processes->set({launcherProcess(image)});
    // The launcher takes half a second to go.
    f.clock->onSleep([&] {
      if (f.clock->elapsed() >= 500ms) f.processes->set({});
    });
    EXPECT_EQ(closeLauncherCommand(f.engine), success);
    // The request names the program of the registered installation, so it is the same in both
    // passes, with or without a path in the process entry.
    EXPECT_EQ(f.shell->closeRequests(), std::vector<std::string>{program});
    // After the first pause 250 ms have passed and the launcher is still listed; after the second
    // it is 500 ms, the hook empties the list, and the next look ends the wait.
    EXPECT_EQ(f.clock->sleeps(), (std::vector<std::chrono::nanoseconds>{250ms, 250ms}));
    EXPECT_EQ(f.state().launcherToReopen, program);
    EXPECT_EQ(f.jobs->spawned(), 1);
  }
}

TEST(CloseLauncher, ALauncherThatIgnoresTheRequestIsStuckAfterTenSeconds) {
  EngineFixture f;
  f.install(InstallScope::CurrentUser, folder, "1.0.0");
  f.processes->set({launcherProcess()});
  EXPECT_EQ(closeLauncherCommand(f.engine), stuck);
  // Ten seconds in pauses of 250 ms make the 40 later snapshots in the count below.
  EXPECT_EQ(f.clock->elapsed(), 10s);
  // The first snapshot of the command, then one at once after the request and
  // one after every 250 ms pause until the deadline.
  EXPECT_EQ(f.processes->snapshots(), 1 + 1 + 40);
  EXPECT_EQ(f.state().parkedTarget, (InstallTarget{RepairInstall{record}})) << "parked again for repair";
  // The launcher is still running, so no reopening may be left over for a later run.
  EXPECT_FALSE(f.state().launcherToReopen.has_value());
  EXPECT_EQ(f.jobs->spawned(), 0);
}

// Each case meets a different obstacle before a run can start. Whatever the answer, the repair
// target must end up parked and no job may be spawned.
TEST(CloseLauncher, StopsWithTheTargetParked) {
  struct Case {
    const char* name;
    std::function<void(EngineFixture&)> arrange;
    json answer;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"minecraft",
       [](EngineFixture& f) {
         // Both are running here, and the answer names Minecraft rather than the launcher.
         f.processes->set({launcherProcess(), javaw()});
       },
       minecraft,
       {}},
      {"another installer",
       [](EngineFixture& f) {
         // A second open installer is reported by an event, so the answer is a success although no
         // run starts.
         f.processes->set({launcherProcess()});
         f.shell->setOtherInstallerOpen(true);
       },
       success,
       {"error"}},
      {"a launcher from another folder",
       [](EngineFixture& f) { f.processes->set({launcherProcess("D:\\Other\\Tesmarind Launcher.exe")}); },
       stuck,
       {}},
      {"the close request cannot start",
       [](EngineFixture& f) {
         f.processes->set({launcherProcess()});
         // A request that cannot be started gives the same answer as a launcher that ignores it,
         // and its error text is not sent as an event.
         f.shell->setCloseResult(std::unexpected(std::string("no desktop shell to start it from")));
       },
       stuck,
       {}},
  };
  for (const auto& c : cases) {
    EngineFixture f;
    f.install(InstallScope::CurrentUser, folder, "1.0.0");
    c.arrange(f);
    EXPECT_EQ(closeLauncherCommand(f.engine), c.answer) << c.name;
    EXPECT_EQ(f.events->names(), c.events) << c.name;
    EXPECT_EQ(f.state().parkedTarget, (InstallTarget{RepairInstall{record}})) << c.name;
    EXPECT_EQ(f.jobs->spawned(), 0) << c.name;
  }
}

TEST(CloseLauncher, AParkedFreshInstallClosesTheRegisteredLauncher) {
  const InstallTarget fresh = FreshInstall{"D:\\Tesmarind Launcher", true};
  {
    EngineFixture f;
    // What to close comes from the registration, here one for all users, and not from the parked
    // target, whose folder on D: holds no running launcher.
    f.install(InstallScope::AllUsers, folder, "1.0.0");
    f.engine.withState([&](EngineState& s) { s.parkedTarget = fresh; });
    f.processes->set({launcherProcess()});
    // The process list empties during the request itself, so the snapshot taken right after it
    // already finds the launcher gone.
    f.shell->onCloseForRepair([&] { f.processes->set({}); });
    EXPECT_EQ(closeLauncherCommand(f.engine), success);
    EXPECT_EQ(f.shell->closeRequests(), std::vector<std::string>{program});
    EXPECT_EQ(f.jobs->spawned(), 1);
  }
  {
    EngineFixture f;  // nothing registered: nothing to close
    f.engine.withState([&](EngineState& s) { s.parkedTarget = fresh; });
    f.processes->set({launcherProcess()});
    EXPECT_EQ(closeLauncherCommand(f.engine), stuck);
    // The target was taken to try the run and is put back unchanged, shortcut choice included.
    EXPECT_EQ(f.state().parkedTarget, fresh);
  }
}

}  // namespace
}  // namespace tesmarind::test
