#include "procs/shell_access_win.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/handles_win.hpp"
#include "lib/engine_factory_win.hpp"
#include "procs/file_system_access_win.hpp"
#include "procs/folder_rules.hpp"
#include "procs/installed_record.hpp"
#include "procs/licence_text.hpp"
#include "procs/process_list_win.hpp"
#include "support/launcher_fixture_win.hpp"
#include "support/registry_writer_win.hpp"

namespace tesmarind {
namespace {

// One started launcher copy: its folder, its log, and its process.
class ShellTest : public ::testing::Test {
 protected:
  // Puts a copy of the fixture launcher into a folder below temp and returns its full path.
  // Nothing is started yet.
  std::string installLauncher(const std::string& folder) {
    const std::string program = temp.sub(folder + "\\Tesmarind Launcher.exe");
    test::copyFileTo(test::fixturePath("Tesmarind Launcher.exe"), program);
    return program;
  }
  // True while any copy runs, whatever its folder, so waiting for false means that all of them
  // have ended.
  bool launcherRunning() { return isLauncherRunning(processes->listProcesses()); }
  std::string log() { return test::readFileText(temp.sub("log.txt")); }

  // Runs before the members are destroyed, so the programs are stopped before the temporary folder
  // is cleaned up. Windows does not delete the file of a running program.
  void TearDown() override {
    for (HANDLE& h : started) test::stopProgram(h);
  }

  test::TempFolder temp;
  // Has to stay below temp: members are built in the order of declaration, and this one takes its
  // path from temp.
  test::ScopedEnv logSwitch{"TESMARIND_LAUNCHER_LOG", temp.sub("log.txt")};
  std::unique_ptr<ProcessList> processes = buildProcessList();
  std::vector<HANDLE> started;
};

TEST_F(ShellTest, CloseForRepairEndsEveryCopyUnlessOneIgnoresIt) {
  const std::string registered = installLauncher("Registered");
  const std::string elsewhere = installLauncher("Elsewhere");
  started = {test::startProgram(registered), test::startProgram(elsewhere)};
  // Both copies must have logged their start before the request goes out, since a launcher still
  // starting up might miss it.
  ASSERT_TRUE(test::waitUntil([&] {
    return log().find("cmdline=\"" + elsewhere + "\"") != std::string::npos &&
           log().find("cmdline=\"" + registered + "\"") != std::string::npos;
  }));
  const auto shell = buildShellAccess(false, WorkFolderMaker{});
  // The request names only the registered copy, yet the one elsewhere is expected to end as well.
  ASSERT_TRUE(shell->startCloseForRepair(registered));
  EXPECT_TRUE(test::waitUntil([&] { return !launcherRunning(); }, std::chrono::seconds(10)));

  // Set only now, so the copies above were started without it and obeyed the request.
  test::ScopedEnv ignore("TESMARIND_LAUNCHER_IGNORE_CLOSE", "1");
  started.push_back(test::startProgram(registered));
  ASSERT_TRUE(test::waitUntil([&] { return launcherRunning(); }));
  // Success here means that the request was started, not that the launcher has closed.
  ASSERT_TRUE(shell->startCloseForRepair(registered));
  // That something does not happen cannot be polled for, so the test gives the launcher a fixed
  // two seconds to react.
  Sleep(2000);
  EXPECT_TRUE(launcherRunning()) << "a launcher that ignores the request keeps running";
}

TEST_F(ShellTest, ElevatedCloseForRepairNeedsTheDesktopShell) {
  const std::string program = installLauncher("TL");
  const auto shell = buildShellAccess(true, WorkFolderMaker{});
  // Runs only where no desktop shell exists yet. The request must then fail with a clear text
  // instead of starting the launcher elevated.
  if (GetShellWindow() == nullptr) {
    const auto result = shell->startCloseForRepair(program);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "no desktop shell to start it from");
  }

  // Wine has no desktop shell window: a stand-in process registers one. It runs
  // unelevated, as the real shell does, so the request must not be elevated.
  started.push_back(test::startProgramUnelevated(test::fixturePath("desktop-shell.exe")));
  ASSERT_TRUE(started.back());
  // The process is running before its window is registered, so the test waits for the window.
  ASSERT_TRUE(test::waitUntil([] { return GetShellWindow() != nullptr; }));
  DWORD shellPid = 0;
  GetWindowThreadProcessId(GetShellWindow(), &shellPid);
  ASSERT_EQ(shellPid, GetProcessId(started.back()));

  started.push_back(test::startProgram(program));
  // The line break right after the closing quote matches a start without arguments, so a close
  // request cannot be mistaken for it.
  ASSERT_TRUE(test::waitUntil([&] { return log().find("cmdline=\"" + program + "\"\r\n") != std::string::npos; }));
  ASSERT_TRUE(shell->startCloseForRepair(program));
  EXPECT_TRUE(test::waitUntil([&] { return !launcherRunning(); }, std::chrono::seconds(10)));
  // The request ran as a child of the shell, in the launcher's own folder.
  const std::string line = "ppid=" + std::to_string(shellPid);
  EXPECT_NE(log().find(line), std::string::npos) << log();
  // One search text covers token, folder and command line, so all three have to come from the same
  // log entry.
  EXPECT_NE(log().find("elevated=0 cwd=" + temp.sub("TL") + " cmdline=\"" + program + "\" --close-for-repair"),
            std::string::npos)
      << log();
}

TEST_F(ShellTest, OpenLauncherStartsItInItsOwnFolder) {
  const std::string program = installLauncher("Mi Lanzador");
  ASSERT_TRUE(buildShellAccess(false, WorkFolderMaker{})->openLauncher(program));
  // The folder name contains a blank, so this also shows that the path arrives in one piece.
  const std::string expected = "cwd=" + temp.sub("Mi Lanzador") + " cmdline=\"" + program + "\"\r\n";
  EXPECT_TRUE(test::waitUntil([&] { return log().find(expected) != std::string::npos; })) << log();
  // The shell opened this launcher and the test holds no handle to it, so TearDown cannot stop it.
  // The close request is how it gets ended.
  ASSERT_TRUE(buildShellAccess(false, WorkFolderMaker{})->startCloseForRepair(program));
  EXPECT_TRUE(test::waitUntil([&] { return !launcherRunning(); }, std::chrono::seconds(10)));
}

TEST_F(ShellTest, ElevatedOpenGoesThroughExplorerUnderTheDesktopShell) {
  const std::string program = installLauncher("Mi Lanzador");
  // This test runs elevated; the shell stand-in runs unelevated, as the real one.
  test::ScopedEnv shellLog("TESMARIND_SHELL_LOG", temp.sub("shell.txt"));
  started.push_back(test::startProgramUnelevated(test::fixturePath("desktop-shell.exe")));
  ASSERT_TRUE(started.back());
  ASSERT_TRUE(test::waitUntil([] { return GetShellWindow() != nullptr; }));

  ASSERT_TRUE(buildShellAccess(true, WorkFolderMaker{})->openLauncher(program));
  ASSERT_TRUE(test::waitUntil([&] { return log().find("cmdline=\"" + program + "\"") != std::string::npos; })) << log();
  // Started by explorer.exe, not by us, and with the shell's token.
  EXPECT_EQ(log().find("ppid=" + std::to_string(GetCurrentProcessId()) + " "), std::string::npos) << log();
  EXPECT_NE(log().find("elevated=0 "), std::string::npos) << log();
  EXPECT_EQ(log().find("elevated=1 "), std::string::npos) << log();
  // The stand-in records the programs under it on its own timer: the
  // launcher's line may come a moment after the launcher has logged itself.
  EXPECT_TRUE(test::waitUntil(
      [&] { return test::readFileText(temp.sub("shell.txt")).find("Tesmarind Launcher.exe ") != std::string::npos; }));
  const std::string shell = test::readFileText(temp.sub("shell.txt"));
  EXPECT_NE(shell.find("explorer.exe elevated=0"), std::string::npos) << shell;
  EXPECT_NE(shell.find("Tesmarind Launcher.exe elevated=0"), std::string::npos) << shell;
  EXPECT_EQ(shell.find("elevated=1"), std::string::npos) << shell;
  ASSERT_TRUE(buildShellAccess(false, WorkFolderMaker{})->startCloseForRepair(program));
  EXPECT_TRUE(test::waitUntil([&] { return !launcherRunning(); }, std::chrono::seconds(10)));
}

TEST_F(ShellTest, OpeningAMissingLauncherGivesTheSystemText) {
  const auto result =
      buildShellAccess(false, WorkFolderMaker{})->openLauncher(temp.sub("gone\\Tesmarind Launcher.exe"));
  ASSERT_FALSE(result);
  // Only this fixed part is compared, since the system's own message depends on the language of
  // Windows.
  EXPECT_NE(result.error().find("(os error "), std::string::npos) << result.error();
}

TEST(ShellAccessWin, OtherInstallerIsSeenByItsMutexOnly) {
  const auto shell = buildShellAccess(false, WorkFolderMaker{});
  EXPECT_FALSE(shell->otherInstallerOpen());
  // A name that merely contains the expected one must not count.
  HANDLE other = CreateMutexW(nullptr, FALSE, L"Global\\7c41e9a2-3b5d-5f08-9e6a-2d4b8c1f0a37-x");
  EXPECT_FALSE(shell->otherInstallerOpen());
  HANDLE mutex = CreateMutexW(nullptr, TRUE, L"7c41e9a2-3b5d-5f08-9e6a-2d4b8c1f0a37");
  ASSERT_TRUE(mutex);
  EXPECT_TRUE(shell->otherInstallerOpen());
  CloseHandle(mutex);
  CloseHandle(other);
  // A named mutex disappears with its last handle, so this also shows that the earlier checks left
  // none open.
  EXPECT_FALSE(shell->otherInstallerOpen());
}

TEST(ShellAccessWin, DesktopFoldersOfBothScopes) {
  const auto shell = buildShellAccess(false, WorkFolderMaker{});
  const auto user = shell->desktopFolder(false);
  const auto all = shell->desktopFolder(true);
  ASSERT_TRUE(user && all);
  // A plain text comparison would take two spellings of one folder for different folders, so
  // samePath decides.
  EXPECT_FALSE(samePath(*user, *all));
}

// Every process this test starts from here on, and every process those
// start (the viewers, the shell stand-in, the explorer the elevated way goes
// through): a job that this process joins, which its descendants join too.
// Under Wine a viewer holds the test's output pipe open, so CTest would wait
// for it until its time limit; ending the job's other members when the test
// is done needs no guess of how late a viewer may appear, since each is in the
// job from its start.
class Descendants {
 public:
  Descendants() : job_(CreateJobObjectW(nullptr, nullptr)) {
    joined_ = job_ && AssignProcessToJobObject(job_.get(), GetCurrentProcess());
  }
  bool joined() const { return joined_; }

  // Ends every member but this process; true once they are all gone (the
  // bound is only against a hang).
  bool endAll() {
    for (int round = 0; round < 100; ++round) {
      struct {
        JOBOBJECT_BASIC_PROCESS_ID_LIST list;
        ULONG_PTR more[63];
      } ids{};
      ids.list.NumberOfAssignedProcesses = 64;
      if (!QueryInformationJobObject(job_.get(), JobObjectBasicProcessIdList, &ids, sizeof ids, nullptr)) return false;
      if (ids.list.NumberOfProcessIdsInList <= 1) return true;
      for (DWORD i = 0; i < ids.list.NumberOfProcessIdsInList; ++i) {
        const auto pid = static_cast<DWORD>(ids.list.ProcessIdList[i]);
        if (pid == GetCurrentProcessId()) continue;
        if (const UniqueHandle h{OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid)}) {
          TerminateProcess(h.get(), 0);
          WaitForSingleObject(h.get(), 2000);
        }
      }
      Sleep(100);
    }
    return false;
  }

 private:
  UniqueHandle job_;
  bool joined_ = false;
};

TEST(ShellAccessWin, LicenceIsWrittenByteForByteIntoANewFolderEachTime) {
  // The project's Wine prefix has no ".txt" association; Windows always does.
  test::RegistryWriter writer;
  HKEY existing = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L".txt", 0, KEY_READ, &existing) == ERROR_SUCCESS)
    RegCloseKey(existing);
  else
    ASSERT_TRUE(writer.setString(HKEY_LOCAL_MACHINE, "Software\\Classes\\.txt", "", L"txtfile"));
  test::TempFolder temp;
  // Every work folder the shell makes lands directly in the temporary root.
  auto workFolders = [&] {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(toWide(temp.path())))
      if (e.path().filename().wstring().starts_with(L"TesmarindSetup-")) found.push_back(fromWide(e.path().wstring()));
    std::sort(found.begin(), found.end());
    return found;
  };
  Descendants started;
  ASSERT_TRUE(started.joined());

  EXPECT_TRUE(buildShellAccess(false, workFoldersUnder(temp.path()))->showLicence());
  {
    // Elevated, the viewer opens under the desktop shell (an unelevated
    // stand-in here), which records the token of each program under it.
    const std::string shellLog = temp.sub("shell.txt");
    test::ScopedEnv logSwitch("TESMARIND_SHELL_LOG", shellLog);
    HANDLE shell = test::startProgramUnelevated(test::fixturePath("desktop-shell.exe"));
    ASSERT_TRUE(shell);
    EXPECT_TRUE(test::waitUntil([] { return GetShellWindow() != nullptr; }));
    EXPECT_TRUE(buildShellAccess(true, workFoldersUnder(temp.path()))->showLicence());
    EXPECT_TRUE(test::waitUntil([&] { return test::readFileText(shellLog).find("notepad.exe") != std::string::npos; },
                                std::chrono::seconds(10)))
        << test::readFileText(shellLog);
    const std::string viewers = test::readFileText(shellLog);
    EXPECT_NE(viewers.find("notepad.exe elevated=0"), std::string::npos) << viewers;
    EXPECT_EQ(viewers.find("elevated=1"), std::string::npos) << viewers;
    test::stopProgram(shell);
  }
  const auto folders = workFolders();
  ASSERT_EQ(folders.size(), 2u);
  for (const std::string& folder : folders)
    EXPECT_EQ(test::readFileText(folder + "\\Tesmarind Launcher - Licencia.txt"), licenceText()) << folder;
  EXPECT_FALSE(buildShellAccess(false, [] { return std::optional<std::string>(); })->showLicence());
  EXPECT_FALSE(buildShellAccess(false, [&] { return std::optional<std::string>(temp.sub("missing")); })->showLicence());
  EXPECT_FALSE(buildShellAccess(false, workFoldersUnder(temp.sub("no such root")))->showLicence());
  EXPECT_TRUE(started.endAll()) << "a viewer outlived the test";
}

}  // namespace
}  // namespace tesmarind
