/*
 * Runs the process rules against the live Windows process list. Fixture programs are copied to
 * chosen places in a temporary folder and started, and each test waits until the new process shows
 * up in a snapshot before it judges the list. The programs are stopped by hand at the end, so the
 * order of starting, waiting and stopping is what makes the results hold.
 */
#include "procs/process_list_win.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "procs/file_system_access_win.hpp"
#include "procs/folder_rules.hpp"
#include "support/launcher_fixture_win.hpp"

namespace tesmarind {
namespace {

// Returns a copy, so the result stays valid when the list passed in is a temporary.
std::optional<ProcessEntry> byPid(const std::vector<ProcessEntry>& list, DWORD pid) {
  const auto it = std::find_if(list.begin(), list.end(), [pid](const ProcessEntry& p) { return p.pid == pid; });
  if (it == list.end()) return std::nullopt;
  return *it;
}

TEST(ProcessListWin, SnapshotHasNamesAndImagePaths) {
  const auto list = buildProcessList()->listProcesses();
  const auto self = byPid(list, GetCurrentProcessId());
  ASSERT_TRUE(self);
  EXPECT_EQ(self->name, "win_tests.exe");
  ASSERT_TRUE(self->imagePath);
  EXPECT_TRUE(self->imagePath->ends_with("\\win_tests.exe")) << *self->imagePath;
}

TEST(ProcessListWin, JavawUnderTheLaunchersJavaFolderIsMinecraft) {
  test::TempFolder roaming;
  const std::string java = roaming.sub("Tesmarind Launcher\\Java\\bin\\javaw.exe");
  // This copy lies under the same roaming folder but outside the launcher's own, so only the
  // deeper path tells the two apart.
  const std::string systemJava = roaming.sub("Java\\bin\\javaw.exe");
  test::copyFileTo(test::fixturePath("javaw.exe"), java);
  test::copyFileTo(test::fixturePath("javaw.exe"), systemJava);
  const auto processes = buildProcessList();

  HANDLE other = test::startProgram(systemJava);
  ASSERT_TRUE(other);
  // A new process need not be in the very next snapshot, so this polls for its pid.
  ASSERT_TRUE(test::waitUntil([&] { return byPid(processes->listProcesses(), GetProcessId(other)).has_value(); }));
  EXPECT_FALSE(isMinecraftRunning(processes->listProcesses(), roaming.path())) << "a system Java";

  HANDLE game = test::startProgram(java);
  ASSERT_TRUE(game);
  ASSERT_TRUE(test::waitUntil([&] { return byPid(processes->listProcesses(), GetProcessId(game)).has_value(); }));
  // One snapshot with the game in it serves the checks below. The wait above is what allows the
  // entry to be dereferenced without a test.
  const auto list = processes->listProcesses();
  const auto entry = byPid(list, GetProcessId(game));
  EXPECT_EQ(entry->name, "javaw.exe");
  ASSERT_TRUE(entry->imagePath);
  EXPECT_TRUE(samePath(*entry->imagePath, java)) << *entry->imagePath;

  std::string otherForm = roaming.path();
  // Turns a path such as C:\Users\a into C:/USERS/A. The cast to unsigned char is needed because
  // toupper is undefined for negative values.
  for (char& c : otherForm) c = c == '\\' ? '/' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(isMinecraftRunning(list, roaming.path()));
  EXPECT_TRUE(isMinecraftRunning(list, otherForm)) << otherForm;

  test::stopProgram(game);
  test::stopProgram(other);
  // There is no polling here, so this relies on the game being gone from the list once stopProgram
  // returns.
  EXPECT_FALSE(isMinecraftRunning(processes->listProcesses(), roaming.path()));
}

TEST(ProcessListWin, RegisteredLauncherIsFoundAmongCopies) {
  test::TempFolder temp;
  const std::string registered = temp.sub("Registered\\Tesmarind Launcher.exe");
  const std::string elsewhere = temp.sub("Elsewhere\\Tesmarind Launcher.exe");
  test::copyFileTo(test::fixturePath("Tesmarind Launcher.exe"), registered);
  test::copyFileTo(test::fixturePath("Tesmarind Launcher.exe"), elsewhere);
  const auto processes = buildProcessList();
  const auto fs = buildFileSystemAccess();

  // The copy from elsewhere runs alone first, to show that a matching name is not enough.
  HANDLE a = test::startProgram(elsewhere);
  ASSERT_TRUE(test::waitUntil([&] { return isLauncherRunning(processes->listProcesses()); }));
  EXPECT_EQ(findRegisteredLauncher(processes->listProcesses(), registered, *fs), std::nullopt);
  HANDLE b = test::startProgram(registered);
  // Waits for the pid, because a wait by name would already be satisfied by the first copy.
  ASSERT_TRUE(test::waitUntil([&] { return byPid(processes->listProcesses(), GetProcessId(b)).has_value(); }));
  const auto found = findRegisteredLauncher(processes->listProcesses(), registered, *fs);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->pid, GetProcessId(b));
  test::stopProgram(a);
  test::stopProgram(b);
}

}  // namespace
}  // namespace tesmarind
