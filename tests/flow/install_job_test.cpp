/*
 * Runs whole install jobs on the test's thread, from the command through feed, download and
 * installer to the final event. A command only queues the job; runAll then executes it, so a test
 * can change files, processes or records in between. Runs share the engine state: a verified
 * download survives later failures and spares the retry a download, a parked target waits for the
 * command that resumes it, and the run number and cancel flag silence a superseded run. The
 * scripted process list and runner let a test act at an exact step of the job.
 */
#include "flow/install_job.hpp"

#include <gtest/gtest.h>

#include "flow/engine_fixture.hpp"
#include "flow/install_command.hpp"
#include "flow/repair_commands.hpp"
#include "flow/run_payloads.hpp"
#include "support/signed_release.hpp"

namespace tesmarind::test {
namespace {

using nlohmann::json;

const std::string version = "1.2.10";
const std::string chosen = "D:\\Games";
const std::string installFolder = "D:\\Games\\Tesmarind Launcher";
const std::string registered = "C:\\Games\\Tesmarind Launcher";
const std::string registeredProgram = registered + "\\Tesmarind Launcher.exe";

json error(std::string kind, std::string message) {
  return eventPayload("error", {{"kind", std::move(kind)}, {"message", std::move(message)}});
}

// An engine fixture whose feed offers 1.2.10 and whose installer succeeds for the current user.
// Tests replace single parts of this working setup to reach one outcome each.
struct JobFixture : EngineFixture {
  JobFixture() : release(makeRelease(version, installerBytes())) {
    serve(*http, release);
    nsisInstalls(InstallScope::CurrentUser, installFolder, version);
  }

  // The launcher's installer as the fake runs it: it writes the record of
  // `scope` and the program file, and ends with `code`.
  void nsisInstalls(InstallScope scope, std::string folder, std::string registeredVersion, std::uint32_t code = 0) {
    // The record is written before the exit code is returned, because the job judges the installer
    // by both. It is written for a failing code too, which is how a test gets an error code with
    // the launcher registered.
    runner->setHandler([this, scope, folder, registeredVersion, code](const RunCall&) {
      install(scope, folder, registeredVersion);
      return RunOutcome{RunOutcome::Exited{code}};
    });
  }

  // The install command, then every job it started, on this thread.
  json installNow(bool desktopShortcut = true) {
    auto answer = installCommand(engine, {chosen, desktopShortcut});
    jobs->runAll();
    // The streamed error() is evaluated only when the expectation fails, which is exactly when an
    // error exists to be read.
    EXPECT_TRUE(answer.has_value()) << answer.error();
    return answer.value_or(json());
  }

  // Counts requests for the installer alone, so the feed and signature that a retry fetches again
  // do not hide a reused download.
  std::size_t installerRequests() const {
    const auto all = http->requests();
    return std::count(all.begin(), all.end(), installerUrl(version, release.info.fileName));
  }

  // Tests take the file name, size and bytes from here, so expected events and altered downloads
  // follow the release being served.
  SignedRelease release;
};

TEST(InstallJob, AFreshInstall) {
  JobFixture f;
  EXPECT_EQ(f.installNow(), (json{{"success", true}}));
  const auto size = f.release.info.size;
  EXPECT_EQ(f.events->events(),
            (std::vector<json>{progress(0, size), progress(size, size), eventPayload("installing", nullptr),
                               eventPayload("done", {{"version", version}})}));
  ASSERT_EQ(f.runner->calls().size(), 1u);
  const auto call = f.runner->calls()[0];
  // Only the end of the path is compared, because the work folder in front of it is chosen by the
  // job.
  EXPECT_TRUE(call.program.ends_with("\\" + f.release.info.fileName)) << call.program;
  // NSIS wants /D= as the last argument and without quotes, even though the folder name contains a
  // space.
  EXPECT_EQ(call.arguments, "/S /currentuser /D=" + installFolder);
  EXPECT_FALSE(call.elevate);

  const auto state = f.state();
  EXPECT_EQ(state.knownInstall, (InstalledRecord{installFolder, version, InstallScope::CurrentUser}));
  EXPECT_FALSE(state.verifiedDownload.has_value()) << "a successful install forgets the download";
  EXPECT_FALSE(state.installerRunning);
  ASSERT_EQ(f.workFiles->removedFolders().size(), 1u);
  EXPECT_FALSE(f.workFiles->fileBytes(call.program).has_value()) << "the installer was deleted with its folder";
  EXPECT_EQ(f.engine.runningJobs(), 0u);
}

TEST(InstallJob, ARetryReusesTheVerifiedDownload) {
  JobFixture f;
  // A folder the user cannot write switches the install to all users, which needs elevation and so
  // gives the runner a UAC prompt to report as cancelled.
  f.files->setWritable(installFolder, false);  // all users: through UAC
  f.runner->setOutcome(RunOutcome{RunOutcome::Cancelled{}});
  f.installNow();
  EXPECT_EQ(f.events->events().back(), error("uac", "UAC was cancelled"));
  ASSERT_TRUE(f.state().verifiedDownload.has_value());
  // The work folder must outlive the failed run, since the kept download lies in it.
  EXPECT_TRUE(f.workFiles->removedFolders().empty());

  f.events->clear();
  f.nsisInstalls(InstallScope::AllUsers, installFolder, version);
  f.installNow(false);
  const auto size = f.release.info.size;
  // With nothing to fetch, progress starts at the full size: one event instead of the two of a
  // first download.
  EXPECT_EQ(f.events->events(), (std::vector<json>{progress(size, size), eventPayload("installing", nullptr),
                                                   eventPayload("done", {{"version", version}})}));
  EXPECT_EQ(f.installerRequests(), 1u) << "no second download";
  EXPECT_EQ(f.runner->calls().back().arguments, "/S --no-desktop-shortcut /allusers /D=" + installFolder);
  EXPECT_TRUE(f.runner->calls().back().elevate);
}

TEST(InstallJob, ADifferentReleaseReplacesTheKeptDownload) {
  JobFixture f;
  // This outcome stays set for both runs. The first failure keeps 1.2.10, the second keeps 1.2.11,
  // and the older work folder is removed when the newer download takes its place.
  f.runner->setOutcome(RunOutcome{RunOutcome::NotStarted{2}});
  f.installNow();
  const auto first = f.state().verifiedDownload->workFolder;

  const auto newer = makeRelease("1.2.11", "MZ new installer");
  serve(*f.http, newer);
  f.installNow();
  EXPECT_EQ(f.state().verifiedDownload->version, "1.2.11");
  EXPECT_EQ(f.workFiles->removedFolders(), std::vector<std::string>{first});
}

// One way to make a run fail, and the single error event it must end with.
struct Failure {
  const char* name;
  std::function<void(JobFixture&)> arrange;
  std::string kind;
  std::string message;
  // False for failures up to and including the check of the downloaded file, true for those after
  // it, where a retry can start from the verified installer.
  bool downloadKept;
};

TEST(InstallJob, EveryFailureHasItsKindAndMessage) {
  const auto size = std::to_string(installerBytes().size());
  // The rows go roughly in the order in which a run can fail: feed, version, space, download, file
  // check, other installer, start and result. A record counts as success only if version and scope
  // both match, so "v1.2.10" or the other scope fails even with exit code 0. A nonzero code fails
  // even with a matching record, and the message adds "is not installed" when there is none. Codes
  // print as unsigned decimals: 0xC0000005 becomes 3221225477.
  const Failure failures[] = {
      {"feed signed by nobody we trust",
       [](JobFixture& f) { f.http->on(signatureUrl(version), FakeResponse::ok(signatureFileFor("version: 9.9.9\n"))); },
       "signature", "latest.yml is not signed by the key \"testprime\"", false},
      {"feed missing", [](JobFixture& f) { f.http->on(feedUrl(), FakeResponse::withStatus(404)); }, "network",
       "HTTP 404", false},
      {"feed unreadable", [](JobFixture& f) { f.http->on(feedUrl(), FakeResponse::ok("version: 1.0\n")); }, "network",
       "latest.yml: Malformed(\"version\")", false},
      {"older than installed", [](JobFixture& f) { f.install(InstallScope::AllUsers, registered, "1.2.11"); },
       "old-version", "latest.yml offers 1.2.10, older than the installed 1.2.11", false},
      {"one byte short of space",
       [](JobFixture& f) { f.files->setFreeSpace(tempRoot, f.release.info.size + freeSpaceMargin - 1); }, "disk",
       std::string("not enough free space in ") + tempRoot, false},
      {"no work folder",
       [](JobFixture& f) {
         f.workFiles->folderError = WorkFolderError{183, "no free work folder name", true};
       },
       "disk", "work folder: no free work folder name", false},
      {"announced size differs",
       [](JobFixture& f) {
         // One extra byte makes the announced length differ from the signed one, so the run fails
         // on the size and not on the hash.
         f.http->on(installerUrl(version, f.release.info.fileName), FakeResponse::ok(f.release.installer + "!"));
       },
       "checksum", "size mismatch: expected " + size + " bytes, got " + std::to_string(installerBytes().size() + 1),
       false},
      {"a changed byte",
       [](JobFixture& f) {
         auto bytes = f.release.installer;
         // Flipping one bit keeps the length, which leaves the sha512 check as the one that must
         // notice.
         bytes[1000] ^= 1;
         f.http->on(installerUrl(version, f.release.info.fileName), FakeResponse::ok(bytes));
       },
       "checksum", "sha512 checksum mismatch", false},
      {"disk full", [](JobFixture& f) { f.workFiles->diskCapacity = 70000; }, "disk",
       "disk: There is not enough space on the disk. (os error 112)", false},
      {"file check cannot open", [](JobFixture& f) { f.workFiles->openError = "Access is denied. (os error 5)"; },
       "disk", "Locked(\"Access is denied. (os error 5)\")", false},
      {"file check cannot read",
       [](JobFixture& f) { f.workFiles->readError = "The device is not ready. (os error 21)"; }, "disk",
       "Read(\"The device is not ready. (os error 21)\")", false},
      {"another installer", [](JobFixture& f) { f.shell->setOtherInstallerOpen(true); }, "other-installer",
       "another Tesmarind Launcher installer is open", true},
      {"UAC declined",
       [](JobFixture& f) {
         f.files->setWritable(installFolder, false);
         f.runner->setOutcome(RunOutcome{RunOutcome::Cancelled{}});
       },
       "uac", "UAC was cancelled", true},
      {"installer not started", [](JobFixture& f) { f.runner->setOutcome(RunOutcome{RunOutcome::NotStarted{-1}}); },
       "nsis", "the installer could not start (error -1)", true},
      {"success without a record", [](JobFixture& f) { f.runner->setOutcome(RunOutcome{RunOutcome::Exited{0}}); },
       "nsis", "the installer ended without an error, but 1.2.10 is not installed", true},
      {"another version registered",
       [](JobFixture& f) { f.nsisInstalls(InstallScope::CurrentUser, installFolder, "v1.2.10"); }, "nsis",
       "the installer ended without an error, but 1.2.10 is not installed", true},
      {"registered in the other scope only",
       [](JobFixture& f) { f.nsisInstalls(InstallScope::AllUsers, installFolder, version); }, "nsis",
       "the installer ended without an error, but 1.2.10 is not installed", true},
      {"a failing code with the launcher registered",
       [](JobFixture& f) { f.nsisInstalls(InstallScope::CurrentUser, installFolder, version, 2); }, "nsis",
       "the installer ended with code 2", true},
      {"a crash without the launcher registered",
       [](JobFixture& f) { f.runner->setOutcome(RunOutcome{RunOutcome::Exited{0xC0000005}}); }, "nsis",
       "the installer ended with code 3221225477 and 1.2.10 is not installed", true},
  };
  for (const auto& c : failures) {
    JobFixture f;
    c.arrange(f);
    EXPECT_EQ(f.installNow(), (json{{"success", true}})) << c.name;
    const auto events = f.events->events();
    ASSERT_FALSE(events.empty()) << c.name;
    EXPECT_EQ(events.back(), error(c.kind, c.message)) << c.name;
    // The last event alone would not show an error sent twice, for example once by the failing
    // step and again at the end of the job.
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const json& e) { return e["event"] == "error"; }), 1)
        << c.name;
    const auto state = f.state();
    EXPECT_EQ(state.verifiedDownload.has_value(), c.downloadKept) << c.name;
    EXPECT_FALSE(state.installerRunning) << c.name;
    // A failed download leaves no work folder behind.
    if (!c.downloadKept && f.workFiles->folderError == std::nullopt && f.installerRequests() > 0) {
      // An installer request means a work folder had been created, so exactly one removal is due.
      // Failures before the first request skip this check.
      EXPECT_EQ(f.workFiles->removedFolders().size(), 1u) << c.name;
    }
    EXPECT_EQ(f.engine.runningJobs(), 0u) << c.name;
  }
}

TEST(InstallJob, VersionsCompareAsNumbers) {
  struct Case {
    std::vector<std::string> installed;
    bool goesOn;
  };
  // The feed offers 1.2.10. As text "1.2.9" would sort after it, as numbers 9 is below 10 and the
  // install goes on; 1.10.0 is newer because 10 exceeds 2 in the second place. An equal version is
  // installed again. In the last row the current user's 1.2.9 would pass, but the all-users 2.0.0
  // stops the run.
  const Case cases[] = {
      {{"1.2.9"}, true},      {{"1.2.10"}, true},  {{"1.2"}, true},
      {{"1.2.3-beta"}, true}, {{"1.10.0"}, false}, {{"1.2.9", "2.0.0"}, false},
  };
  for (const auto& c : cases) {
    JobFixture f;
    // Current user first, then all users.
    f.install(InstallScope::CurrentUser, registered, c.installed[0]);
    if (c.installed.size() > 1)
      f.install(InstallScope::AllUsers, "C:\\Program Files\\Tesmarind Launcher", c.installed[1]);
    f.installNow();
    EXPECT_EQ(f.events->names().back(), c.goesOn ? "done" : "error") << c.installed[0];
  }
}

TEST(InstallJob, EqualFreeSpaceIsEnough) {
  JobFixture f;
  // The exact limit passes; the failure table above covers one byte less.
  f.files->setFreeSpace(tempRoot, f.release.info.size + freeSpaceMargin);
  f.installNow();
  EXPECT_EQ(f.events->names().back(), "done");
}

TEST(InstallJob, OnlyTheLatestOfTwoRunsIsHeard) {
  JobFixture f;
  installCommand(f.engine, {chosen, true});
  // The second command sets the first run's cancel flag while both jobs are still queued. The
  // first job still executes first, but its number is stale, so its progress never shows among the
  // events.
  installCommand(f.engine, {chosen, true});
  f.jobs->runAll();  // the first run notices its flag in the download and ends silently
  const auto size = f.release.info.size;
  EXPECT_EQ(f.events->events(),
            (std::vector<json>{progress(0, size), progress(size, size), eventPayload("installing", nullptr),
                               eventPayload("done", {{"version", version}})}));
  EXPECT_EQ(f.runner->calls().size(), 1u);
  EXPECT_EQ(f.workFiles->removedFolders().size(), 2u) << "the cancelled download's folder, then the installed one";
}

TEST(InstallJob, CancelAtEachCancellationPoint) {
  {  // during the download: nothing after the cancel, nothing kept
    JobFixture f;
    FakeResponse body = FakeResponse::ok(f.release.installer);
    body.body = [&f, bytes = f.release.installer] {
      // The source cancels before it hands over its first piece, so the bytes reach a run that has
      // already been stopped. Setting sent makes the next call end the body.
      return FakeBody::Source([&f, bytes, sent = false]() mutable -> std::optional<BodyPiece> {
        if (sent) return std::nullopt;
        f.engine.cancelRun();
        sent = true;
        return BodyPiece{bytes, std::nullopt};
      });
    };
    f.http->on(installerUrl(version, f.release.info.fileName), body);
    f.installNow();
    // The opening progress event precedes the cancel and is the one event allowed here.
    for (const auto& e : f.events->events()) EXPECT_EQ(e, progress(0, f.release.info.size));
    EXPECT_FALSE(f.state().verifiedDownload.has_value());
    EXPECT_EQ(f.workFiles->removedFolders().size(), 1u);
    EXPECT_TRUE(f.runner->calls().empty());
  }
  {  // with the last chunk: the download itself ends on the flag, nothing is kept
    JobFixture f;
    f.events->onEmit([&f](const json& e) {
      // The event name is tested first because other events can carry null data, and indexing a
      // const null json value throws.
      if (e["event"] == "progress" && e["data"]["transferred"] == e["data"]["total"]) f.engine.cancelRun();
    });
    f.installNow();
    EXPECT_EQ(f.events->names(), (std::vector<std::string>{"progress", "progress"}));
    EXPECT_FALSE(f.state().verifiedDownload.has_value());
    EXPECT_EQ(f.processes->snapshots(), 1) << "only the install command's snapshot";
  }
  {  // just before the installer starts: the check under the lock
    JobFixture f;
    int snapshots = 0;
    f.processes->setScript([&] {
      // Snapshot 1 belongs to the install command and snapshot 2 to the job after its download.
      // Cancelling inside the second leaves the last check before the runner as the one that must
      // stop the run.
      if (++snapshots == 2) f.engine.cancelRun();
      return std::vector<ProcessEntry>{};
    });
    f.installNow();
    EXPECT_EQ(f.events->names(), (std::vector<std::string>{"progress", "progress"}));
    EXPECT_TRUE(f.runner->calls().empty());
  }
  {  // once the installer runs, a cancel is ignored
    JobFixture f;
    // This handler replaces the default one, so it has to write the record itself for the run to
    // count as a success. The run number stays 1 because cancelRun does nothing while the
    // installer is running.
    f.runner->setHandler([&f](const RunCall&) {
      f.engine.cancelRun();
      f.install(InstallScope::CurrentUser, installFolder, version);
      return RunOutcome{RunOutcome::Exited{0}};
    });
    f.installNow();
    EXPECT_EQ(f.events->names().back(), "done");
    EXPECT_EQ(f.state().runId, 1u);
  }
}

TEST(InstallJob, ARunningLauncherParksTheTargetUntilCloseLauncher) {
  JobFixture f;
  f.install(InstallScope::CurrentUser, registered, "1.2.9");
  const ProcessEntry launcher{"Tesmarind Launcher.exe", registeredProgram, 5};
  int snapshots = 0;
  f.processes->setScript([&]() -> std::vector<ProcessEntry> {
    // The install command's own look finds nothing; the launcher starts during the download.
    return ++snapshots == 1 ? std::vector<ProcessEntry>{} : std::vector<ProcessEntry>{launcher};
  });
  f.installNow();
  EXPECT_EQ(f.events->names(), (std::vector<std::string>{"progress", "progress", "launcher-open"}));
  EXPECT_EQ(f.state().parkedTarget, (InstallTarget{FreshInstall{installFolder, true}}));

  f.events->clear();
  // The fake close empties the process list, so closeLauncherCommand and the resumed job find no
  // launcher running.
  f.shell->onCloseForRepair([&] { f.processes->set({}); });
  EXPECT_EQ(closeLauncherCommand(f.engine), (json{{"success", true}}));
  EXPECT_EQ(f.state().launcherToReopen, registeredProgram);
  f.jobs->runAll();
  const auto size = f.release.info.size;
  // The download was kept while the target was parked, so the resumed run reports the full size at
  // once.
  EXPECT_EQ(f.events->events(), (std::vector<json>{progress(size, size), eventPayload("installing", nullptr),
                                                   eventPayload("done", {{"version", version}})}));
  EXPECT_FALSE(f.state().launcherToReopen.has_value()) << "done clears it";
  EXPECT_EQ(f.installerRequests(), 1u);
}

TEST(InstallJob, MinecraftParksTheTargetUntilRepair) {
  JobFixture f;
  const ProcessEntry java{"javaw.exe", std::string(roaming) + "\\Tesmarind Launcher\\Java\\bin\\javaw.exe", 6};
  int snapshots = 0;
  f.processes->setScript([&]() -> std::vector<ProcessEntry> {
    ++snapshots;
    // Java shows up in the job's snapshot alone. From the third look on it is gone, which lets
    // repairCommand go ahead.
    return snapshots == 2 ? std::vector<ProcessEntry>{java} : std::vector<ProcessEntry>{};
  });
  f.installNow();
  EXPECT_EQ(f.events->names().back(), "minecraft-open");
  f.events->clear();
  EXPECT_EQ(repairCommand(f.engine), (json{{"success", true}}));
  f.jobs->runAll();
  EXPECT_EQ(f.events->names(), (std::vector<std::string>{"progress", "installing", "done"}));
  // Nothing was registered before this run, so the folder and scope can come only from the parked
  // fresh install, which repairCommand resumes.
  EXPECT_EQ(f.runner->calls().back().arguments, "/S /currentuser /D=" + installFolder);
}

TEST(InstallJob, ARepairReinstallsIntoTheRegisteredFolder) {
  JobFixture f;
  f.install(InstallScope::AllUsers, registered, "1.2.9");
  // The public desktop exists but holds no shortcut, so the repair passes --no-desktop-shortcut
  // and does not bring one back.
  f.shell->setDesktopFolder(true, "C:\\Users\\Public\\Desktop");  // without the shortcut
  f.nsisInstalls(InstallScope::AllUsers, registered, version);
  EXPECT_EQ(repairCommand(f.engine), (json{{"success", true}}));
  f.jobs->runAll();
  EXPECT_EQ(f.events->names().back(), "done");
  // Unlike a fresh install, a repair passes no /D= folder. The all-users scope of the record also
  // makes the run elevated.
  EXPECT_EQ(f.runner->calls().back().arguments, "/S --no-desktop-shortcut /allusers");
  EXPECT_TRUE(f.runner->calls().back().elevate);
}

TEST(InstallJob, ARepairWhoseRecordMovedFailsAndReopensTheLauncher) {
  JobFixture f;
  f.install(InstallScope::CurrentUser, registered, "1.2.9");
  f.processes->set({{"Tesmarind Launcher.exe", registeredProgram, 5}});
  f.shell->onCloseForRepair([&] { f.processes->set({}); });
  EXPECT_EQ(closeLauncherCommand(f.engine), (json{{"success", true}}));
  // The record moves after the repair was queued but before it runs. The job compares its target
  // with the current record and must stop before the installer, then give the user back the
  // launcher that was closed for it.
  f.install(InstallScope::CurrentUser, "E:\\Elsewhere\\Tesmarind Launcher", "1.2.9");
  f.jobs->runAll();
  EXPECT_EQ(f.events->events().back(),
            error("folder", "folder not allowed: the registered folder changed during the repair"));
  EXPECT_EQ(f.shell->opened(), std::vector<std::string>{registeredProgram});
  EXPECT_TRUE(f.runner->calls().empty());
}

}  // namespace
}  // namespace tesmarind::test
