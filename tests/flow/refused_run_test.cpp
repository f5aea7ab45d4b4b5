// A run whose thread the system refuses: the command that asked for it is
// rejected, nothing of the run is left behind, and the target waits to be
// tried again. The engine's real spawner runs with a starter that refuses.
#include <gtest/gtest.h>

#include "doubles/refusing_threads.hpp"
#include "flow/engine_fixture.hpp"
#include "flow/install_command.hpp"
#include "flow/repair_commands.hpp"

namespace tesmarind::test {
namespace {

using nlohmann::json;

const std::string noThread = "cannot start the installation: the system has no thread to spare";
const std::string folder = "C:\\Games\\Tesmarind Launcher";
const InstalledRecord record{folder, "1.0.0", InstallScope::CurrentUser};

struct RefusedFixture {
  std::shared_ptr<std::atomic<int>> asked = std::make_shared<std::atomic<int>>(0);
  EngineFixture f{std::make_shared<ThreadJobSpawner>(refusingThreads(asked))};
};

TEST(RefusedRun, EachStartingCommandIsRejectedAndItsTargetParked) {
  RefusedFixture r;
  auto& f = r.f;
  const std::uint64_t before = f.state().runId;
  const CommandAnswer installed = installCommand(f.engine, {"D:\\Games", false});
  ASSERT_FALSE(installed.has_value());
  EXPECT_EQ(installed.error(), noThread);
  EXPECT_EQ(r.asked->load(), 1);
  EXPECT_EQ(f.engine.runningJobs(), 0u) << "the refused job's guard is released";
  EXPECT_EQ(f.state().parkedTarget, (InstallTarget{FreshInstall{"D:\\Games\\Tesmarind Launcher", false}}));
  EXPECT_GT(f.state().runId, before) << "the run that never began is over";
  EXPECT_EQ(f.events->size(), 0u) << "the rejection is the only report";

  // repair and close_launcher take the parked target, and put it back.
  using Command = CommandAnswer (*)(const Engine&);
  const std::pair<const char*, Command> commands[] = {{"repair", &repairCommand},
                                                      {"close_launcher", &closeLauncherCommand}};
  for (const auto& [name, command] : commands) {
    const CommandAnswer answer = command(f.engine);
    ASSERT_FALSE(answer.has_value()) << name;
    EXPECT_EQ(answer.error(), noThread) << name;
    EXPECT_EQ(f.engine.runningJobs(), 0u) << name;
    EXPECT_EQ(f.state().parkedTarget, (InstallTarget{FreshInstall{"D:\\Games\\Tesmarind Launcher", false}})) << name;
  }
  EXPECT_EQ(r.asked->load(), 3);

  // Without a parked target, repair's own target (the installed launcher) is parked.
  RefusedFixture other;
  other.f.install(InstallScope::CurrentUser, folder, "1.0.0");
  EXPECT_EQ(repairCommand(other.f.engine).error(), noThread);
  EXPECT_EQ(other.f.state().parkedTarget, (InstallTarget{RepairInstall{record}}));
}

TEST(RefusedRun, AClosedEngineAsksForNoThread) {
  RefusedFixture r;
  r.f.engine.withState([](EngineState& s) { s.closed = true; });
  EXPECT_TRUE(r.f.engine.startJob(FreshInstall{folder, true}));
  EXPECT_EQ(installCommand(r.f.engine, {"D:\\Games", true}), (json{{"success", true}}));
  EXPECT_EQ(r.asked->load(), 0);
  EXPECT_EQ(r.f.engine.runningJobs(), 0u);
}

}  // namespace
}  // namespace tesmarind::test
