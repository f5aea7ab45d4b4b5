/*
 * Checks what installCommand decides before a job runs. A refused folder is reported through an
 * error event while the call itself still answers success; a running Minecraft is reported in the
 * answer, without an event; otherwise one job is queued. The parked target in the engine state
 * links one call to the next: a refused install drops an older target, and a Minecraft block
 * stores the new one.
 */
#include "flow/install_command.hpp"

#include <gtest/gtest.h>

#include "flow/engine_fixture.hpp"

namespace tesmarind::test {
namespace {

using nlohmann::json;

const json success{{"success", true}};

TEST(InstallCommand, RefusesFoldersWithAnErrorEventAndStartsNothing) {
  struct Case {
    std::string chosen;
    std::function<void(EngineFixture&)> arrange;
    std::string kind;
    std::string message;
  };
  const Case cases[] = {
      {"Games", nullptr, "folder", "folder not allowed: NotAbsolute"},
      {"C:\\Ga\"mes", nullptr, "folder", "folder not allowed: BadCharacter"},
      {"C:\\Games\\..", nullptr, "folder", "folder not allowed: TooShallow"},
      {roaming, nullptr, "folder", "folder not allowed: the launcher's data folder"},
      {"D:\\Games", [](EngineFixture& f) { f.files->addNonEmptyFolder("D:\\Games\\Tesmarind Launcher"); },
       "folder-busy", "the folder already holds other files"},
  };
  for (const auto& c : cases) {
    EngineFixture f;
    // Calling an empty std::function throws, so cases without a setup skip this step.
    if (c.arrange) c.arrange(f);
    f.engine.withState([](EngineState& s) { s.parkedTarget = FreshInstall{"E:\\Tesmarind Launcher", true}; });
    EXPECT_EQ(installCommand(f.engine, {c.chosen, true}), success) << c.chosen;
    EXPECT_EQ(f.events->events(), std::vector<json>{eventPayload("error", {{"kind", c.kind}, {"message", c.message}})})
        << c.chosen;
    EXPECT_EQ(f.jobs->spawned(), 0) << c.chosen;
    EXPECT_FALSE(f.state().parkedTarget.has_value()) << c.chosen << ": install drops the parked target";
  }
}

TEST(InstallCommand, AcceptsANonEmptyFolderThatHoldsTheLauncher) {
  struct Case {
    const char* name;
    std::function<void(EngineFixture&)> arrange;
  };
  const Case cases[] = {
      {"only the uninstaller",
       [](EngineFixture& f) { f.files->addFile("D:\\Games\\Tesmarind Launcher\\Uninstall Tesmarind Launcher.exe"); }},
      {"the registered all-users folder in other letter case",
       [](EngineFixture& f) { f.install(InstallScope::AllUsers, "d:\\games\\TESMARIND LAUNCHER", "1.0.0"); }},
  };
  for (const auto& c : cases) {
    EngineFixture f;
    // Without the sign of the launcher that the case adds next, this same non-empty folder is
    // refused as folder-busy, as the test above shows.
    f.files->addNonEmptyFolder("D:\\Games\\Tesmarind Launcher");
    c.arrange(f);
    EXPECT_EQ(installCommand(f.engine, {"D:\\Games", true}), success) << c.name;
    EXPECT_EQ(f.events->size(), 0u) << c.name;
    EXPECT_EQ(f.jobs->spawned(), 1) << c.name;
  }
}

TEST(InstallCommand, ParksTheTargetWhileMinecraftRuns) {
  EngineFixture f;
  // Forward slashes and lower case in the process path still match the launcher's data folder.
  f.processes->set({{"java.exe", std::string(roaming) + "/tesmarind launcher/java/bin/java.exe", 9}});
  EXPECT_EQ(installCommand(f.engine, {"D:\\Games\\", false}), (json{{"error", "MINECRAFT_OPEN"}}));
  // The parked target holds the finished install folder, without the doubled backslash the pick
  // could cause, and the declined shortcut, so a later run needs no new input.
  EXPECT_EQ(f.state().parkedTarget, (InstallTarget{FreshInstall{"D:\\Games\\Tesmarind Launcher", false}}));
  EXPECT_EQ(f.jobs->spawned(), 0);
  EXPECT_EQ(f.events->size(), 0u);
}

}  // namespace
}  // namespace tesmarind::test
