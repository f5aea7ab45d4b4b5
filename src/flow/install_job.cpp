#include "flow/install_job.hpp"

#include <algorithm>
#include <array>

#include "feed/fetch_release.hpp"
#include "feed/release_urls.hpp"
#include "feed/version.hpp"
#include "flow/download_keeping.hpp"
#include "flow/progress_reporter.hpp"
#include "net/download.hpp"
#include "procs/folder_rules.hpp"
#include "procs/installer_arguments.hpp"

namespace tesmarind {
namespace {

using Triple = std::array<std::uint32_t, 3>;

class InstallJob {
 public:
  InstallJob(const Engine& engine, InstallTarget target, std::uint64_t runId, CancelFlag flag)
      : engine_(engine), core_(engine.core()), target_(std::move(target)), runId_(runId), flag_(std::move(flag)) {}

  void run() {
    auto release = readFeed();
    if (!release || !versionAllowed(*release)) return;
    const bool allUsers = forAllUsers();
    auto installer = reuseOrDownload(*release);
    if (!installer || !stillCurrent() || !processesClear() || otherInstallerOpen()) return;
    auto options = installerOptions(allUsers);
    if (!options || !startInstaller()) return;
    const auto outcome = core_.runner->runAndWait(installer->path(), buildInstallerArguments(*options), allUsers);
    engine_.withState([&](EngineState& s) {
      if (s.installerRunId == runId_) s.installerRunning = false;
    });
    // The kept download is deleted on success, which needs this run's handle closed.
    installer.reset();
    report(outcome, *release, allUsers ? InstallScope::AllUsers : InstallScope::CurrentUser);
  }

 private:
  void fail(std::string_view kind, std::string message) { engine_.failRun(runId_, kind, std::move(message)); }

  // Step: the signed feed -> the release on offer. Not watching the flag: the
  // request is bounded by the HTTP time limits.
  std::optional<ReleaseInfo> readFeed() {
    auto release = fetchRelease(*core_.http, core_.feedKeys);
    if (release) return std::move(*release);
    // Only a signature error gets its own kind; every other feed error is shown as a network one.
    fail(std::holds_alternative<fetch::Signature>(release.error()) ? "signature" : "network", text(release.error()));
    return std::nullopt;
  }

  // Step: the installed versions -> whether the offer is not a downgrade.
  bool versionAllowed(const ReleaseInfo& release) {
    std::optional<Triple> highest;
    std::string highestText;
    for (const auto& record : installedRecords(*core_.registry, *core_.files)) {
      if (!record.version) continue;
      const auto triple = versionTriple(*record.version);
      // Arrays compare element by element as numbers, so 1.0.12 ranks above 1.0.9, which a text
      // comparison would reverse. Records with no version or an invalid one do not count.
      if (triple && (!highest || *triple > *highest)) {
        highest = triple;
        highestText = *record.version;
      }
    }
    if (!highest) return true;
    const auto offered = versionTriple(release.version);
    // An equal version passes, so the installed release can be installed again. With 1.0.12
    // installed, an offer of 1.0.10 is refused.
    if (offered && *offered >= *highest) return true;
    fail("old-version", "latest.yml offers " + release.version + ", older than the installed " + highestText);
    return false;
  }

  // Step: the target -> whether the installer runs for all users.
  bool forAllUsers() const {
    // A fresh install takes its scope from the folder: a protected one means all users. A repair
    // keeps the scope of the record it repairs.
    if (const auto* fresh = std::get_if<FreshInstall>(&target_))
      return isProtectedFolder(fresh->folder, core_.elevated, core_.userProfile, *core_.files);
    return std::get<RepairInstall>(target_).record.scope == InstallScope::AllUsers;
  }

  // Steps: the kept download of this release, else free space, a work folder,
  // the transfer and the file check -> the locked installer file.
  std::shared_ptr<const LockedFile> reuseOrDownload(const ReleaseInfo& release) {
    // The copy shares the file handle, so the file stays open for this run even if another thread
    // drops the kept download meanwhile.
    const auto kept = engine_.withState([](EngineState& s) { return s.verifiedDownload; });
    if (kept) {
      // The digest must match as well as the version, so a release published again under the same
      // version with other bytes is downloaded anew.
      if (kept->version == release.version && kept->sha512 == release.sha512 && kept->file &&
          core_.files->isFile(kept->file->path())) {
        // No transfer will report progress here, so this single event shows the full size as
        // already received.
        engine_.emitForRun(runId_, "progress", progressData(release.size, release.size, 0));
        return kept->file;
      }
      forgetDownload(engine_);
    }

    const auto free = core_.files->freeSpace(core_.tempRoot);
    // Capped at the maximum instead of wrapping round: a wrapped sum would be small and pass the
    // space check.
    const auto needed = release.size > UINT64_MAX - freeSpaceMargin ? UINT64_MAX : release.size + freeSpaceMargin;
    // An unknown amount of free space does not stop the run.
    if (free && *free < needed) {
      fail("disk", "not enough free space in " + core_.tempRoot);
      return nullptr;
    }
    auto folder = core_.workFiles->createWorkFolder(core_.tempRoot);
    if (!folder) {
      fail("disk", "work folder: " + folder.error().text);
      return nullptr;
    }

    ProgressReporter reporter(engine_, runId_);
    const auto path = downloadInstaller(
        *core_.http, *core_.workFiles, installerTarget(release), *folder,
        [&](std::uint64_t transferred, std::uint64_t total) { reporter.report(transferred, total); }, *flag_);
    if (!path) {
      core_.workFiles->removeWorkFolder(*folder);
      // An error without a kind ends the run with no event.
      if (const auto kind = errorKind(path.error())) fail(*kind, text(path.error()));
      return nullptr;
    }
    auto locked = verifyLockedFile(*path, core_.workFiles->openHeld(*path), release.sha512);
    if (!locked) {
      core_.workFiles->removeWorkFolder(*folder);
      if (std::holds_alternative<filecheck::Checksum>(locked.error()))
        fail("checksum", "sha512 checksum mismatch");
      else
        fail("disk", text(locked.error()));
      return nullptr;
    }
    // Owned jointly by the kept record and this run. The handle closes only when both have let go,
    // which is why run() resets its share before report() forgets the download.
    auto file = std::make_shared<const LockedFile>(std::move(*locked));
    keepDownload(engine_, VerifiedDownload{release.version, *folder, file, release.sha512});
    return file;
  }

  // Step: the checkpoint after the download; no event either way.
  bool stillCurrent() const {
    // An early exit only; startInstaller repeats the test under the lock, where the answer is
    // binding.
    if (flag_->load()) return false;
    return engine_.withState([](EngineState& s) { return s.runId; }) == runId_;
  }

  // Step: one snapshot -> on, or the target parked for close_launcher/repair.
  bool processesClear() {
    const auto processes = core_.processes->listProcesses();
    // With both open, Minecraft is the one reported.
    const char* event = isMinecraftRunning(processes, core_.roamingAppData) ? "minecraft-open"
                        : isLauncherRunning(processes)                      ? "launcher-open"
                                                                            : nullptr;
    if (!event) return true;
    // A run that is no longer current sends nothing and so parks nothing. This exit does not go
    // through fail(), so launcherToReopen is left as it is.
    if (engine_.emitForRun(runId_, event, nullptr))
      engine_.withState([&](EngineState& s) { s.parkedTarget = target_; });
    return false;
  }

  bool otherInstallerOpen() {
    if (!core_.shell->otherInstallerOpen()) return false;
    failOtherInstaller();
    return true;
  }
  void failOtherInstaller() { fail("other-installer", "another Tesmarind Launcher installer is open"); }

  // Step: the target -> the installer's options; a repair's registered folder
  // is read again, since it may have changed while the run downloaded.
  std::optional<InstallerOptions> installerOptions(bool allUsers) {
    if (const auto* fresh = std::get_if<FreshInstall>(&target_))
      return InstallerOptions{fresh->folder, allUsers, fresh->desktopShortcut};
    const auto& wanted = std::get<RepairInstall>(target_).record;
    const auto now = readRecord(*core_.registry, wanted.scope);
    // A record that is gone counts as changed, as does one that now names another folder.
    if (!now || !samePath(now->folder, wanted.folder)) {
      fail("folder", "folder not allowed: the registered folder changed during the repair");
      return std::nullopt;
    }
    if (const auto reason = checkRegisteredFolder(now->folder, core_.roamingAppData, *core_.files)) {
      fail("folder", "folder not allowed: " + *reason);
      return std::nullopt;
    }
    // A repair passes no folder, and its shortcut option follows what exists now rather than a
    // choice by the user.
    return InstallerOptions{std::nullopt, allUsers, shortcutExists(*core_.shell, *core_.files, allUsers)};
  }

  // Step: the last cancellation point, decided in the one step that marks the
  // installer as running. Past it the installer runs to its end and a close is
  // refused; an allowed close, a cancel or a newer run before it stops the run.
  bool startInstaller() {
    enum class Start { Go, Stopped, OtherRunning };
    const Start start = engine_.withState([&](EngineState& s) {
      if (s.closed || s.runId != runId_ || flag_->load()) return Start::Stopped;
      // A superseded run's installer still runs: two at once would fight over
      // the folder, and only one of them may own the flag.
      if (s.installerRunning) return Start::OtherRunning;
      s.installerRunning = true;
      s.installerRunId = runId_;
      return Start::Go;
    });
    if (start == Start::OtherRunning) failOtherInstaller();
    if (start != Start::Go) return false;
    engine_.emit("installing", nullptr);
    return true;
  }

  // Step: the run's outcome and the registry check -> "done" or the error.
  void report(const RunOutcome& outcome, const ReleaseInfo& release, InstallScope scope) {
    if (std::holds_alternative<RunOutcome::Cancelled>(outcome.value)) return fail("uac", "UAC was cancelled");
    if (const auto* notStarted = std::get_if<RunOutcome::NotStarted>(&outcome.value))
      return fail("nsis", "the installer could not start (error " + std::to_string(notStarted->code) + ")");
    // Reading Exited relies on the two returns above having ruled out the other outcomes.
    const auto code = std::to_string(std::get<RunOutcome::Exited>(outcome.value).code);
    const bool zero = std::get<RunOutcome::Exited>(outcome.value).code == 0;
    // Success needs both exit code 0 and the offered release found in the registry. Code 0 without
    // the record is still an error, and so is code 2 with it.
    auto record = checkInstalled(*core_.registry, *core_.files, scope, release.version);
    if (zero && record) {
      // Only success drops the download; after a failed installer it stays kept, so a retry can
      // skip the transfer.
      forgetDownload(engine_);
      engine_.withState([&](EngineState& s) {
        s.knownInstall = std::move(record);
        // Cleared so that a later failed run does not reopen the launcher closed for this one.
        s.launcherToReopen.reset();
      });
      engine_.emitForRun(runId_, "done", {{"version", release.version}});
    } else if (zero) {
      fail("nsis", "the installer ended without an error, but " + release.version + " is not installed");
    } else if (record) {
      fail("nsis", "the installer ended with code " + code);
    } else {
      fail("nsis", "the installer ended with code " + code + " and " + release.version + " is not installed");
    }
  }

  const Engine& engine_;
  const EngineCore& core_;
  InstallTarget target_;
  std::uint64_t runId_;
  CancelFlag flag_;
};

}  // namespace

// Works on the calling thread and returns when the run is over. The job and its target are
// destroyed by then, so the caller can count the run as finished.
void runInstallJob(const Engine& engine, InstallTarget target, std::uint64_t runId, CancelFlag flag) {
  InstallJob(engine, std::move(target), runId, std::move(flag)).run();
}

}  // namespace tesmarind
