/*
 * Checks the answer getState builds from discovery, the default folder and the release feed, and
 * the folder chooseFolder derives from a pick. The size is the slow part: it is queried on a
 * thread of its own and waited for at most sizeWait, so a failing, late or unstartable query
 * becomes a null size while the rest is still answered. Tests that need another wait, thread
 * starter or programs folder copy the fixture's core, change the copy and build a second engine
 * from it.
 */
#include "flow/initial_state.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "doubles/refusing_threads.hpp"
#include "flow/engine_fixture.hpp"
#include "support/signed_release.hpp"

namespace tesmarind::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The step from 0.0 to 0.1 lies at 0.05 MiB, which is 52428.8 bytes, so 52429 is the first whole
// count that rounds up.
TEST(SizeInMiB, OneDecimalHalvesAwayFromZero) {
  EXPECT_EQ(sizeInMiB(187ull * 1048576), 187.0);
  EXPECT_EQ(sizeInMiB(187ull * 1048576 + 314573), 187.3);  // 0.3 MiB more
  EXPECT_EQ(sizeInMiB(52429), 0.1);                        // 0.05000019 MiB
  EXPECT_EQ(sizeInMiB(52428), 0.0);                        // 0.04999923 MiB
  EXPECT_EQ(sizeInMiB(1), 0.0);
}

TEST(GetState, AFreshMachine) {
  EngineFixture f;
  // 524288 bytes are half a MiB, hence the size 0.5 in the answer.
  serve(*f.sizeHttp, makeRelease("1.2.10", std::string(524288, 'x')));
  f.engine.withState([](EngineState& s) {
    s.knownInstall = InstalledRecord{"C:\\Old", "0.1.0", InstallScope::AllUsers};
  });
  EXPECT_EQ(getState(f.engine),
            (json{{"installed", nullptr}, {"folder", defaultFolder}, {"folderProtected", false}, {"size", 0.5}}));
  EXPECT_FALSE(f.state().knownInstall.has_value()) << "discovery replaces the cached record";
  EXPECT_TRUE(f.http->requests().empty()) << "the size comes from an agent of its own";
}

TEST(GetState, AnInstalledLauncherAndAProtectedDefaultFolder) {
  EngineFixture f;
  // A record without a version keeps nullopt in the cache but is answered as an empty string. The
  // installed folder does not replace the suggested default folder, whose protection is reported
  // separately.
  f.install(InstallScope::AllUsers, "C:\\Program Files\\Tesmarind Launcher", std::nullopt);
  f.files->setWritable(defaultFolder, false);
  f.sizeHttp->on(feedUrl(), FakeResponse::withStatus(500));
  EXPECT_EQ(getState(f.engine),
            (json{{"installed", {{"version", ""}, {"folder", "C:\\Program Files\\Tesmarind Launcher"}}},
                  {"folder", defaultFolder},
                  {"folderProtected", true},
                  {"size", nullptr}}));
  EXPECT_EQ(f.state().knownInstall,
            (InstalledRecord{"C:\\Program Files\\Tesmarind Launcher", std::nullopt, InstallScope::AllUsers}));
}

TEST(GetState, AFeedSlowerThanTheWaitGivesNoSize) {
  EngineFixture f;
  auto release = makeRelease("1.2.10", "MZ");
  serve(*f.sizeHttp, release);
  FakeResponse slow;
  slow.contentLength = release.latestYml.size();
  slow.body = [yml = release.latestYml] {
    // The whole feed comes in one piece after 600 ms, six times the wait set below, and the second
    // call ends the body. The text is captured by value, so a reader still at work after the
    // answer has its own copy.
    return FakeBody::Source([yml, sent = false]() mutable -> std::optional<BodyPiece> {
      if (sent) return std::nullopt;
      std::this_thread::sleep_for(600ms);
      sent = true;
      return BodyPiece{yml, std::nullopt};
    });
  };
  f.sizeHttp->on(feedUrl(), slow);
  EngineCore core = f.engine.core();
  core.sizeWait = 100ms;
  const auto answer = getState(Engine(core));
  EXPECT_EQ(answer["size"], nullptr);
}

// No thread for the size query: the answer comes at once, without a size,
// and everything else as usual.
TEST(GetState, NoThreadForTheSizeQueryGivesNoSize) {
  EngineFixture f;
  serve(*f.sizeHttp, makeRelease("1.2.10", std::string(524288, 'x')));
  EngineCore core = f.engine.core();
  // A wait of 10 s against the limit of 5 s below shows that a refused thread is noticed at once
  // and not waited out.
  core.sizeWait = 10s;
  auto asked = std::make_shared<std::atomic<int>>();
  core.threads = refusingThreads(asked);
  const auto started = std::chrono::steady_clock::now();
  const auto answer = getState(Engine(core));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_EQ(asked->load(), 1);
  EXPECT_EQ(answer,
            (json{{"installed", nullptr}, {"folder", defaultFolder}, {"folderProtected", false}, {"size", nullptr}}));
}

TEST(GetState, NoUserProgramsFolder) {
  EngineFixture f;
  EngineCore core = f.engine.core();
  core.userProgramFiles = [] { return std::string(); };
  const auto answer = getState(Engine(core));
  EXPECT_EQ(answer["folder"], "");
  EXPECT_EQ(answer["folderProtected"], false) << "protection is computed for the empty path";
}

TEST(ChooseFolder, AnswersTheInstallFolderOrNull) {
  struct Case {
    std::optional<std::string> pick;
    json answer;
  };
  // A drive with or without its backslash gives the same folder, and a pick that already ends in
  // the launcher's name, whatever the letter case, is kept as it is. The control character and the
  // relative path are answered with null, just like a cancelled dialog.
  const Case cases[] = {
      {std::nullopt, nullptr},
      {"D:\\", {{"folder", "D:\\Tesmarind Launcher"}, {"protected", false}}},
      {"D:", {{"folder", "D:\\Tesmarind Launcher"}, {"protected", false}}},
      {"D:\\Games\\tesmarind LAUNCHER", {{"folder", "D:\\Games\\tesmarind LAUNCHER"}, {"protected", false}}},
      {"C:\\Program Files", {{"folder", "C:\\Program Files\\Tesmarind Launcher"}, {"protected", true}}},
      {"D:\\Ga\xC2\x85mes", nullptr},  // U+0085
      {"Games", nullptr},
  };
  for (const auto& c : cases) {
    EngineFixture f;
    // Protection is set on the final install folder, not on the picked parent, because that is the
    // folder the answer describes.
    f.files->setWritable("C:\\Program Files\\Tesmarind Launcher", false);
    f.picker->answer(c.pick);
    EXPECT_EQ(chooseFolder(f.engine, *f.picker), c.answer) << c.pick.value_or("(cancelled)");
    EXPECT_EQ(f.events->size(), 0u);
  }
}

}  // namespace
}  // namespace tesmarind::test
