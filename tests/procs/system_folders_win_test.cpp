#include "procs/system_folders_win.hpp"

#include <gtest/gtest.h>

#include "procs/folder_rules.hpp"
#include "procs/installed_record.hpp"
#include "support/launcher_fixture_win.hpp"

namespace tesmarind {
namespace {

TEST(SystemFolders, KnownFoldersAndTheProgramsFallback) {
  const std::string roaming = roamingAppDataFolder();
  const std::string profile = userProfileFolder();
  ASSERT_FALSE(roaming.empty());
  ASSERT_FALSE(profile.empty());
  EXPECT_TRUE(foldersOverlap(roaming, profile) && componentCount(roaming) > componentCount(profile))
      << roaming << " inside " << profile;
  // Wine has no FOLDERID_UserProgramFiles: the documented default stands in.
  const std::string programs = userProgramFilesFolder();
  ASSERT_FALSE(programs.empty());
  EXPECT_TRUE(samePath(programs, profile + "\\AppData\\Local\\Programs")) << programs;
  EXPECT_TRUE(samePath(defaultInstallFolder(programs), profile + "\\AppData\\Local\\Programs\\Tesmarind Launcher"));
  EXPECT_TRUE(samePath(windowsFolder(), "C:\\windows"));
}

// Run twice: here as started by the test runner (elevated under Wine), and in a
// copy of this program started with the linked, unelevated token, which expects
// TESMARIND_EXPECT_ELEVATED=0.
TEST(SystemFolders, ElevationFollowsTheToken) {
  wchar_t expect[8] = {};
  if (GetEnvironmentVariableW(L"TESMARIND_EXPECT_ELEVATED", expect, 8) > 0) {
    EXPECT_EQ(processIsElevated(), expect[0] == L'1');
    return;
  }
  EXPECT_TRUE(processIsElevated()) << "Wine runs programs started from a Unix shell elevated";
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  // The copy fails when its expectation is wrong, which also shows that it ran.
  auto unelevatedCopyExitCode = [&](const char* expectation) {
    test::ScopedEnv env("TESMARIND_EXPECT_ELEVATED", expectation);
    HANDLE child =
        test::startProgramUnelevated(fromWide(self), "--gtest_filter=SystemFolders.ElevationFollowsTheToken");
    DWORD code = 99;
    if (child && WaitForSingleObject(child, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(child, &code);
    if (child) CloseHandle(child);
    return code;
  };
  EXPECT_EQ(unelevatedCopyExitCode("0"), 0u);
  EXPECT_EQ(unelevatedCopyExitCode("1"), 1u);
}

}  // namespace
}  // namespace tesmarind
