// The engine's races on real threads: each job runs on a thread of its own
// while other threads cancel, close the window, retry or start another run.
// Gates hold a thread at a known point, so every race ends the same way on
// every run; ThreadSanitizer watches the memory in between.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <thread>

#include "flow/engine_fixture.hpp"
#include "flow/install_command.hpp"
#include "flow/run_payloads.hpp"
#include "flow/window_close.hpp"
#include "support/signed_release.hpp"

namespace tesmarind::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const std::string version = "1.2.10";
const std::string chosen = "D:\\Games";
const std::string installFolder = "D:\\Games\\Tesmarind Launcher";

// A one-way signal from one thread to others. Waits are bounded so that a
// fault shows as a failed expectation, not a hung test.
class Gate {
 public:
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  bool wait() {
    std::unique_lock lock(mutex_);
    return opened_.wait_for(lock, 10s, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// Waits in real time until `done` holds; whether it did.
template <class F>
bool eventually(F done) {
  for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(10ms);
  return done();
}

// The installer's body in four pieces; the first time it is served, the read
// after the first piece opens `reading` and blocks until `resume` opens. The
// pump thread that reads it is never waited for, so everything it touches is
// owned by the body itself.
FakeResponse heldAfterFirstPiece(std::string bytes, std::shared_ptr<Gate> reading, std::shared_ptr<Gate> resume) {
  FakeResponse r = FakeResponse::ok(bytes);
  auto served = std::make_shared<std::atomic<int>>(0);
  r.body = [=] {
    const bool held = (*served)++ == 0;
    return FakeBody::Source([=, offset = std::size_t{0}]() mutable -> std::optional<BodyPiece> {
      if (offset >= bytes.size()) return std::nullopt;
      if (held && offset > 0) {
        reading->open();
        resume->wait();
      }
      const std::size_t n = std::min<std::size_t>(50000, bytes.size() - offset);
      BodyPiece piece{bytes.substr(offset, n), std::nullopt};
      offset += n;
      return piece;
    });
  };
  return r;
}

struct RaceFixture : EngineFixture {
  explicit RaceFixture(FakeJobSpawner::Mode mode = FakeJobSpawner::Mode::Thread)
      : EngineFixture(mode), release(makeRelease(version, installerBytes())) {
    serve(*http, release);
    nsisInstalls(InstallScope::CurrentUser);
  }
  // Nothing may stay blocked on this fixture's gates once it goes.
  ~RaceFixture() {
    resume->open();
    jobs->join();
  }

  void nsisInstalls(InstallScope scope) {
    runner->setHandler([this, scope](const RunCall&) {
      install(scope, installFolder, version);
      return RunOutcome{RunOutcome::Exited{0}};
    });
  }
  // The installer's download stops after its first piece until `resume` opens.
  void holdTheDownload() {
    http->on(installerUrl(version, release.info.fileName), heldAfterFirstPiece(release.installer, reading, resume));
  }
  // A first run that downloads, is refused at UAC and leaves the download kept.
  void keepADownload() {
    runner->setOutcome(RunOutcome{RunOutcome::Cancelled{}});
    installCommand(engine, {chosen, true});
    jobs->runAll();
    jobs->join();
    ASSERT_TRUE(state().verifiedDownload.has_value());
    events->clear();
    nsisInstalls(InstallScope::CurrentUser);
  }
  std::size_t installerRequests() const {
    const auto all = http->requests();
    return std::count(all.begin(), all.end(), installerUrl(version, release.info.fileName));
  }
  std::string keptInstaller() const { return state().verifiedDownload->file->path(); }

  SignedRelease release;
  std::shared_ptr<Gate> reading = std::make_shared<Gate>();
  std::shared_ptr<Gate> resume = std::make_shared<Gate>();
};

TEST(EngineRace, ACancelFromAnotherThreadStopsTheDownload) {
  RaceFixture f;
  f.holdTheDownload();
  installCommand(f.engine, {chosen, true});
  ASSERT_TRUE(f.reading->wait());
  ASSERT_TRUE(f.events->waitFor(1));  // the run's opening report is in

  std::thread page([&] { f.engine.cancelRun(); });
  page.join();
  const auto heard = f.events->size();
  f.jobs->join();  // ends on its flag while the body read is still blocked

  EXPECT_EQ(f.events->size(), heard) << "nothing after the cancel";
  EXPECT_EQ(f.events->names(), std::vector<std::string>{"progress"});
  EXPECT_TRUE(f.runner->calls().empty());
  EXPECT_FALSE(f.state().verifiedDownload.has_value());
  EXPECT_EQ(f.workFiles->removedFolders().size(), 1u);
  EXPECT_EQ(f.workFiles->openTargets(), 0) << "the target file was closed";
  EXPECT_EQ(f.engine.runningJobs(), 0u);
}

TEST(EngineRace, TheWindowCloseWaitsForTheJobBeforeDeletingTheDownload) {
  RaceFixture f;
  f.keepADownload();
  const auto installer = f.keptInstaller();
  // The retry's job holds the kept file while it takes its process snapshot.
  f.processes->setScript([&] {
    f.reading->open();
    f.resume->wait();
    return std::vector<ProcessEntry>{};
  });
  f.engine.startJob(FreshInstall{installFolder, true});
  ASSERT_TRUE(f.reading->wait());

  // The window's thread: the job goes on once the close has cancelled it and
  // is polling, and ends during the poll's pause; the close must see it end
  // before it deletes the download.
  f.clock->onSleep([&] {
    f.resume->open();
    eventually([&] { return f.engine.runningJobs() == 0; });
  });
  CloseDecision decision{};
  std::thread window([&] { decision = shutdownOnClose(f.engine); });
  window.join();

  EXPECT_EQ(decision, CloseDecision::Proceed);
  EXPECT_EQ(f.engine.runningJobs(), 0u) << "the close waited for the job";
  EXPECT_LT(f.clock->elapsed(), 3s);
  EXPECT_FALSE(f.state().verifiedDownload.has_value());
  EXPECT_FALSE(f.workFiles->isHeld(installer));
  EXPECT_FALSE(f.workFiles->fileBytes(installer).has_value()) << "deleted after the job let go of it";
  EXPECT_EQ(f.runner->calls().size(), 1u) << "the cancelled retry ran no installer";
}

TEST(EngineRace, ARetryWhileTheFailedJobIsStillEnding) {
  RaceFixture f;
  f.runner->setOutcome(RunOutcome{RunOutcome::Cancelled{}});
  // The failed run stays inside its error exit until the retry has finished.
  auto failing = std::make_shared<std::atomic<bool>>(true);
  f.events->onEmit([&, failing](const json& e) {
    if (e["event"] != "error" || !failing->exchange(false)) return;
    f.reading->open();
    f.resume->wait();
  });
  installCommand(f.engine, {chosen, true});
  ASSERT_TRUE(f.reading->wait());
  EXPECT_EQ(f.engine.runningJobs(), 1u);

  f.nsisInstalls(InstallScope::CurrentUser);
  std::thread page([&] { installCommand(f.engine, {chosen, true}); });
  page.join();
  ASSERT_TRUE(f.events->waitFor(7));
  f.resume->open();
  f.jobs->join();

  const auto size = f.release.info.size;
  EXPECT_EQ(f.events->events(),
            (std::vector<json>{progress(0, size), progress(size, size), eventPayload("installing", nullptr),
                               eventPayload("error", {{"kind", "uac"}, {"message", "UAC was cancelled"}}),
                               progress(size, size), eventPayload("installing", nullptr),
                               eventPayload("done", {{"version", version}})}));
  EXPECT_EQ(f.installerRequests(), 1u) << "the retry used the kept download";
  EXPECT_EQ(f.runner->calls().size(), 2u);
  EXPECT_FALSE(f.state().verifiedDownload.has_value());
  EXPECT_EQ(f.engine.runningJobs(), 0u);
}

TEST(EngineRace, TwoRunsShareTheKeptDownload) {
  RaceFixture f(FakeJobSpawner::Mode::Hold);
  f.keepADownload();
  const auto installer = f.keptInstaller();
  bool presentWhenRun = false;
  f.runner->setHandler([&](const RunCall& call) {
    presentWhenRun = call.program == installer && f.workFiles->fileBytes(installer) == f.release.installer;
    f.install(InstallScope::CurrentUser, installFolder, version);
    return RunOutcome{RunOutcome::Exited{0}};
  });
  f.engine.startJob(FreshInstall{installFolder, true});
  f.engine.startJob(FreshInstall{installFolder, true});

  // The superseded run and the current one reuse the same file at once.
  std::thread first([&] { f.jobs->runNext(); });
  std::thread second([&] { f.jobs->runNext(); });
  first.join();
  second.join();

  const auto names = f.events->names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "done"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "error"), 0);
  EXPECT_EQ(f.runner->calls().size(), 2u) << "the first run's, then one of the two";
  EXPECT_TRUE(presentWhenRun) << "the superseded run left the shared file alone";
  // How many transfers start is the interleaving's business: a superseded run
  // that finds the file already used up may begin one before its flag stops it.
  // Whether the kept file is gone at the end depends on which run lets go of
  // it last: a superseded run still holding it keeps the delete from going
  // through, and the start-up sweep takes the folder later.
  EXPECT_EQ(f.engine.runningJobs(), 0u);
}

TEST(EngineRace, ASupersededRunStaysSilent) {
  RaceFixture f;
  f.holdTheDownload();  // only the first run's download is held
  installCommand(f.engine, {chosen, true});
  ASSERT_TRUE(f.reading->wait());
  ASSERT_TRUE(f.events->waitFor(1));  // the first run's opening report
  const auto before = f.events->size();

  std::thread page([&] { installCommand(f.engine, {chosen, true}); });
  page.join();
  ASSERT_TRUE(f.events->waitFor(before + 4));
  f.resume->open();
  f.jobs->join();

  const auto size = f.release.info.size;
  const auto all = f.events->events();
  EXPECT_EQ(std::vector<json>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
            (std::vector<json>{progress(0, size), progress(size, size), eventPayload("installing", nullptr),
                               eventPayload("done", {{"version", version}})}))
      << "only the second run is heard once it has started";
  EXPECT_EQ(f.runner->calls().size(), 1u);
  EXPECT_EQ(f.engine.runningJobs(), 0u);
}

TEST(EngineRace, ACancelBetweenTheReusedDownloadAndTheInstaller) {
  RaceFixture f;
  f.keepADownload();
  const auto installer = f.keptInstaller();
  // The reuse reports the whole file at once; the job waits there for the page.
  f.events->onEmit([&](const json& e) {
    if (e["event"] != "progress") return;
    f.reading->open();
    f.resume->wait();
  });
  std::thread page([&] { installCommand(f.engine, {chosen, true}); });
  page.join();
  ASSERT_TRUE(f.reading->wait());
  f.engine.cancelRun();
  f.resume->open();
  f.jobs->join();

  const auto size = f.release.info.size;
  EXPECT_EQ(f.events->events(), std::vector<json>{progress(size, size)}) << "the cancelled run ends silently";
  EXPECT_EQ(f.runner->calls().size(), 1u) << "no installer for the cancelled run";
  EXPECT_EQ(f.installerRequests(), 1u);
  ASSERT_TRUE(f.state().verifiedDownload.has_value()) << "kept for a later retry";
  EXPECT_EQ(f.keptInstaller(), installer);
  EXPECT_TRUE(f.workFiles->fileBytes(installer).has_value());
  EXPECT_FALSE(f.state().installerRunning);
}

TEST(EngineRace, AWindowCloseOnItsOwnThreadJustBeforeTheInstallerStarts) {
  RaceFixture f;
  // The job has its download and waits at its last port call before the
  // installer until the window's thread has decided the close.
  f.shell->onOtherInstallerCheck([&] {
    f.reading->open();
    f.resume->wait();
  });
  installCommand(f.engine, {chosen, true});
  ASSERT_TRUE(f.reading->wait());
  f.clock->onSleep([&] { f.resume->open(); });
  CloseDecision decision{};
  std::thread window([&] { decision = shutdownOnClose(f.engine); });
  window.join();
  f.jobs->join();

  EXPECT_EQ(decision, CloseDecision::Proceed);
  EXPECT_TRUE(f.runner->calls().empty()) << "the run did not start its installer after the close";
  EXPECT_FALSE(f.state().installerRunning);
  EXPECT_EQ(f.engine.runningJobs(), 0u);
}

}  // namespace
}  // namespace tesmarind::test
