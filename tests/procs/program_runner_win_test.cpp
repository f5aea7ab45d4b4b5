/*
 * Runs real programs through the runner and checks what comes back. The installer tests build the
 * arguments, run a fixture installer, then read the registry, the disk and the desktops to see
 * what it left; environment variables steer its behaviour. The later tests look at the command
 * line, a missing program and inherited handles. Elevated outcomes are produced by a scripted
 * replacement for the shell call, which shares global variables with its test.
 */
#include "procs/program_runner_win.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "common/path_join.hpp"
#include "common/handles_win.hpp"
#include "procs/file_system_access_win.hpp"
#include "procs/installed_record.hpp"
#include "procs/installer_arguments.hpp"
#include "procs/registry_access_win.hpp"
#include "procs/shell_access_win.hpp"
#include "procs/system_folders_win.hpp"
#include "support/launcher_fixture_win.hpp"
#include "support/probe_process_win.hpp"

namespace tesmarind {
namespace {

const std::string version = TESMARIND_FIXTURE_LAUNCHER_VERSION;

// Launcher records are machine-wide state that outlives a test, so they are removed both before
// and after each one. The first removal also covers a run that ended early.
class InstallerRun : public ::testing::Test {
 protected:
  void SetUp() override { test::removeLauncherRecords(); }
  void TearDown() override {
    test::removeLauncherRecords();
    // Either scope may have left a shortcut, and a leftover would break the checks that expect
    // none.
    for (const bool allUsers : {false, true}) {
      if (const auto desktop = shell->desktopFolder(allUsers))
        DeleteFileW(toWide(joinPath(*desktop, launcher::shortcutFile)).c_str());
    }
  }

  // allUsers is used twice: it selects the switch in the arguments, and it is the runner's third
  // argument, which makes it ask for elevation.
  RunOutcome install(const std::optional<std::string>& folder, bool allUsers, bool shortcut = true) {
    InstallerOptions options;
    options.folder = folder;
    options.allUsers = allUsers;
    options.desktopShortcut = shortcut;
    return runner->runAndWait(setup, buildInstallerArguments(options), allUsers);
  }

  const std::string setup = test::fixturePath("tesmarind-launcher-setup.exe");
  std::unique_ptr<ProgramRunner> runner = buildProgramRunner();
  std::unique_ptr<FileSystemAccess> fs = buildFileSystemAccess();
  // The work folder maker can stay empty, since no test here shows the licence.
  std::unique_ptr<ShellAccess> shell = buildShellAccess(false, WorkFolderMaker{});
  WinRegistryAccess registry;
  test::TempFolder temp;
};

TEST_F(InstallerRun, PerUserInstallIntoAFolderWithSpaces) {
  const std::string folder = temp.sub("Mis Juegos\\Tesmarind Launcher");
  test::ScopedEnv log("TESMARIND_FIXTURE_ARGS_LOG", temp.sub("args.txt"));
  EXPECT_EQ(install(folder, false), (RunOutcome{RunOutcome::Exited{0}}));
  // NSIS takes "/D=" off the parameters it passes on; the rest arrive in order.
  EXPECT_EQ(test::readFileText(temp.sub("args.txt")), "params=/S /currentuser\r\ninstdir=" + folder + "\r\n");

  // Exit code 0 alone does not prove an installation, so the record is read back for the scope
  // that was run.
  const auto record = checkInstalled(registry, *fs, InstallScope::CurrentUser, version);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->folder, folder);
  EXPECT_EQ(checkInstalled(registry, *fs, InstallScope::AllUsers, version), std::nullopt)
      << "only the scope that was run counts";
  EXPECT_TRUE(fs->isFile(joinPath(folder, launcher::uninstallerFile)));
  EXPECT_TRUE(shortcutExists(*shell, *fs, false));
  EXPECT_FALSE(shortcutExists(*shell, *fs, true));
  EXPECT_EQ(findInstalledRecord(registry, *fs), record);
}

TEST_F(InstallerRun, AllUsersRepairReusesTheRegisteredFolderWithoutAShortcut) {
  const std::string folder = temp.sub("Todos\\Tesmarind Launcher");
  {
    // The block ends the logging before the second run, so args.txt describes the first run only.
    test::ScopedEnv log("TESMARIND_FIXTURE_ARGS_LOG", temp.sub("args.txt"));
    ASSERT_EQ(install(folder, true, false), (RunOutcome{RunOutcome::Exited{0}}));
  }
  EXPECT_EQ(test::readFileText(temp.sub("args.txt")),
            "params=/S --no-desktop-shortcut /allusers\r\ninstdir=" + folder + "\r\n");
  auto record = checkInstalled(registry, *fs, InstallScope::AllUsers, version);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->folder, folder);
  EXPECT_EQ(record->scope, InstallScope::AllUsers);
  // No shortcut exists yet, so the one found at the end has to come from the repair.
  EXPECT_FALSE(shortcutExists(*shell, *fs, true));

  // A repair names no folder: the installer reuses the one it recorded.
  test::ScopedEnv newer("TESMARIND_FIXTURE_VERSION", "2.4.0");
  // The version 2.4.0 set above has to come back from the registry, which ties the record to this
  // second run.
  ASSERT_EQ(install(std::nullopt, true, true), (RunOutcome{RunOutcome::Exited{0}}));
  record = checkInstalled(registry, *fs, InstallScope::AllUsers, "2.4.0");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->folder, folder);
  EXPECT_TRUE(shortcutExists(*shell, *fs, true)) << "on the public desktop";
}

TEST_F(InstallerRun, ExitCodesPassThroughInFull) {
  test::ScopedEnv code("TESMARIND_FIXTURE_EXIT_CODE", "1603");
  // 1603 does not fit in one byte: a code cut to its low eight bits would arrive as 1603 - 6 * 256
  // = 67.
  EXPECT_EQ(install(temp.sub("TL"), false), (RunOutcome{RunOutcome::Exited{1603}}));
  // Installed, but a non-zero code is still a failure for the caller.
  EXPECT_TRUE(checkInstalled(registry, *fs, InstallScope::CurrentUser, version));
}

TEST_F(InstallerRun, WrongVersionOrNoRecordIsNotInstalled) {
  {
    // The installer succeeds and writes a record, but the added "v" is enough to fail the exact
    // comparison.
    test::ScopedEnv wrong("TESMARIND_FIXTURE_VERSION", "v" + version);
    ASSERT_EQ(install(temp.sub("A"), false), (RunOutcome{RunOutcome::Exited{0}}));
    EXPECT_EQ(checkInstalled(registry, *fs, InstallScope::CurrentUser, version), std::nullopt);
  }
  // Clears the record of folder A, so that the second half starts with none and cannot find the
  // old one.
  test::removeLauncherRecords();
  test::ScopedEnv none("TESMARIND_FIXTURE_NO_RECORD", "1");
  ASSERT_EQ(install(temp.sub("B"), false), (RunOutcome{RunOutcome::Exited{0}}));
  // The program file is in place, which leaves the missing record as the only reason for the
  // result below.
  EXPECT_TRUE(fs->isFile(programFilePath(temp.sub("B"))));
  EXPECT_EQ(checkInstalled(registry, *fs, InstallScope::CurrentUser, version), std::nullopt);
}

TEST_F(InstallerRun, TheMutexIsSeenWhileTheInstallerRuns) {
  // The test only means something if no installer is open at the start.
  EXPECT_FALSE(shell->otherInstallerOpen());
  // The pause keeps the installer alive long enough for the polling below to catch its mutex.
  test::ScopedEnv slow("TESMARIND_FIXTURE_SLEEP_MS", "4000");
  // runAndWait blocks until the installer ends, so it runs on another thread while this one
  // watches.
  auto run = std::async(std::launch::async, [&] { return install(temp.sub("TL"), false); });
  EXPECT_TRUE(test::waitUntil([&] { return shell->otherInstallerOpen(); }));
  // get() waits for the run to finish, so the last check happens after the installer has gone.
  EXPECT_EQ(run.get(), (RunOutcome{RunOutcome::Exited{0}}));
  EXPECT_FALSE(shell->otherInstallerOpen());
}

TEST(ProgramRunner, CommandLineIsQuotedProgramAndRawArguments) {
  test::TempFolder temp;
  test::ScopedEnv log("TESMARIND_LAUNCHER_LOG", temp.sub("log.txt"));
  const std::string program = test::fixturePath("Tesmarind Launcher.exe");
  // "--close-for-repair" makes the stand-in exit at once (0) after logging.
  EXPECT_EQ(buildProgramRunner()->runAndWait(program, "--close-for-repair", false),
            (RunOutcome{RunOutcome::Exited{0}}));
  // The line break in the searched text proves that nothing follows the arguments.
  EXPECT_NE(test::readFileText(temp.sub("log.txt")).find("cmdline=\"" + program + "\" --close-for-repair\r\n"),
            std::string::npos)
      << test::readFileText(temp.sub("log.txt"));
}

TEST(ProgramRunner, AMissingProgramIsNotStartedWithTheSystemCode) {
  test::TempFolder temp;
  const auto runner = buildProgramRunner();
  // The folder exists and only the file is missing, which is why the code is "file not found" and
  // not "path not found".
  EXPECT_EQ(runner->runAndWait(temp.sub("missing.exe"), "/S", false),
            (RunOutcome{RunOutcome::NotStarted{ERROR_FILE_NOT_FOUND}}));
}

TEST(ProgramRunner, TheInstallerInheritsNoHandleButTheStandardOnes) {
  // An inheritable handle of ours, as a socket or a kept file would be.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  // Created with inheritance switched on, so a child started with general handle inheritance would
  // receive it.
  const UniqueHandle event(CreateEventW(&inherit, TRUE, FALSE, nullptr));
  ASSERT_TRUE(event);
  const std::string probe = fromWide(test::besideTests(L"handle_probe.exe"));
  // An inherited handle keeps its numeric value in the child, so passing the number is enough for
  // the probe to try it.
  const std::string value = std::to_string(reinterpret_cast<ULONG_PTR>(event.get()));
  EXPECT_EQ(buildProgramRunner()->runAndWait(probe, value, false), (RunOutcome{RunOutcome::Exited{0}}))
      << "the started program can use our event";
}

// Wine never shows a UAC prompt, never refuses one and always hands back a
// process handle, so these outcomes are driven through a stand-in for ShellExecuteExW.
SHELLEXECUTEINFOW seen{};
// Text copies are kept because the pointers inside seen may no longer be valid once the runner has
// returned.
std::wstring seenVerb, seenFile, seenParams;
// These two settings choose the next outcome. They are globals because a plain function pointer
// cannot carry any state, and they keep their value until the test changes them.
DWORD scriptedError = 0;
bool scriptedNoHandle = false;

// Records the request first and only then picks the outcome, so a refused request can be examined
// too. An error code takes priority over the missing handle.
BOOL WINAPI scriptedShellExecuteEx(SHELLEXECUTEINFOW* info) {
  seen = *info;
  seenVerb = info->lpVerb ? info->lpVerb : L"";
  seenFile = info->lpFile ? info->lpFile : L"";
  seenParams = info->lpParameters ? info->lpParameters : L"";
  if (scriptedError != 0) {
    // The runner learns the reason from the thread's last error, as with the real call, so it is
    // set right before returning.
    SetLastError(scriptedError);
    return FALSE;
  }
  info->hProcess = nullptr;
  if (!scriptedNoHandle) {
    // A real program that exits with a known code stands for the elevated installer.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line, so it needs a modifiable buffer and not a
    // literal.
    std::wstring cmd = L"cmd.exe /c exit 7";
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &pi))
      return FALSE;
    // Only the thread handle is closed here. The process handle goes to the runner, which waits on
    // it and owns it from then on.
    CloseHandle(pi.hThread);
    info->hProcess = pi.hProcess;
  }
  return TRUE;
}

TEST(ProgramRunner, ElevatedOutcomesAndTheRunasRequest) {
  const auto runner = buildProgramRunner(&scriptedShellExecuteEx);
  // A refused prompt has its own outcome and is not reported as a failed start.
  scriptedError = ERROR_CANCELLED;
  EXPECT_EQ(runner->runAndWait("C:\\setup.exe", "/S /allusers /D=C:\\A B", true),
            (RunOutcome{RunOutcome::Cancelled{}}));
  // 112 bytes is the size of this structure in a 64-bit build, so the check does not hold for a
  // 32-bit one.
  EXPECT_EQ(seen.cbSize, 112u);
  EXPECT_EQ(seen.fMask, 0x140u);
  EXPECT_EQ(seen.hwnd, nullptr);
  EXPECT_EQ(seenVerb, L"runas");
  EXPECT_EQ(seenFile, L"C:\\setup.exe");
  EXPECT_EQ(seenParams, L"/S /allusers /D=C:\\A B");
  EXPECT_EQ(seen.lpDirectory, nullptr);
  EXPECT_EQ(seen.nShow, SW_HIDE);

  scriptedError = ERROR_ACCESS_DENIED;
  EXPECT_EQ(runner->runAndWait("C:\\setup.exe", "/S", true), (RunOutcome{RunOutcome::NotStarted{ERROR_ACCESS_DENIED}}));
  // The error has to be cleared first, or the missing handle would never be reached.
  scriptedError = 0;
  scriptedNoHandle = true;
  // The call succeeded but gave nothing to wait for. There is no system code to report, so -1
  // takes its place.
  EXPECT_EQ(runner->runAndWait("C:\\setup.exe", "/S", true), (RunOutcome{RunOutcome::NotStarted{-1}}));
  scriptedNoHandle = false;
  EXPECT_EQ(runner->runAndWait("C:\\setup.exe", "/S", true), (RunOutcome{RunOutcome::Exited{7}}));
}

}  // namespace
}  // namespace tesmarind
