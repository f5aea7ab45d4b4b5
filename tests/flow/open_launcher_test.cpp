/*
 * Checks how openLauncherCommand picks the program to start and reports the result. It uses the
 * cached record if there is one and otherwise runs discovery, which fills the cache. A missing
 * install or a refused start answers success false and sends an error event of kind "open".
 */
#include "flow/open_launcher.hpp"

#include <gtest/gtest.h>

#include "flow/engine_fixture.hpp"

namespace tesmarind::test {
namespace {

using nlohmann::json;

TEST(OpenLauncher, Outcomes) {
  const std::string program = "C:\\Games\\Tesmarind Launcher\\Tesmarind Launcher.exe";
  {
    EngineFixture f;
    EXPECT_EQ(openLauncherCommand(f.engine), (json{{"success", false}}));
    EXPECT_EQ(f.events->events(),
              std::vector<json>{eventPayload("error", {{"kind", "open"}, {"message", "not installed"}})});
  }
  {
    EngineFixture f;
    f.install(InstallScope::CurrentUser, "C:\\Games\\Tesmarind Launcher", "1.0.0");
    EXPECT_EQ(openLauncherCommand(f.engine), (json{{"success", true}}));
    EXPECT_EQ(f.shell->opened(), std::vector<std::string>{program});
    EXPECT_TRUE(f.state().knownInstall.has_value()) << "discovery fills the cache";
  }
  {
    // The cached record is used even after its folder went away.
    EngineFixture f;
    f.engine.withState([](EngineState& s) {
      s.knownInstall = InstalledRecord{"C:\\Games\\Tesmarind Launcher", std::nullopt, InstallScope::AllUsers};
    });
    // No install was set up in this block, so the attempt can come only from the cached record.
    // The shell's own text goes into the event unchanged.
    f.shell->setOpenResult(std::unexpected(std::string("The system cannot find the file specified. (os error 2)")));
    EXPECT_EQ(openLauncherCommand(f.engine), (json{{"success", false}}));
    EXPECT_EQ(
        f.events->events(),
        std::vector<json>{eventPayload(
            "error", {{"kind", "open"}, {"message", "The system cannot find the file specified. (os error 2)"}})});
  }
}

}  // namespace
}  // namespace tesmarind::test
