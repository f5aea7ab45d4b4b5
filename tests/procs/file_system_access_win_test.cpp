/*
 * Runs the real FileSystemAccess on a temporary folder, on fixture links and on a drive that does
 * not exist. Many paths here are not there yet, as with an install folder before the install: free
 * space and the create probe then use the nearest existing folder, and resolving keeps the missing
 * rest as text.
 */
#include "procs/file_system_access_win.hpp"

#include <gtest/gtest.h>

#include "procs/folder_rules.hpp"
#include "support/launcher_fixture_win.hpp"

namespace tesmarind {
namespace {

class FileSystem : public ::testing::Test {
 protected:
  std::unique_ptr<FileSystemAccess> fs = buildFileSystemAccess();
  test::TempFolder temp;
};

TEST_F(FileSystem, FreeSpaceUsesTheNearestExistingFolder) {
  const auto here = fs->freeSpace(temp.path());
  ASSERT_TRUE(here);
  EXPECT_GT(*here, 0u);
  EXPECT_TRUE(fs->freeSpace(temp.sub("not\\yet\\there")));
  // With no existing folder on the way up there is no answer, which differs from 0 bytes free.
  EXPECT_EQ(fs->freeSpace("Q:\\no such drive\\x"), std::nullopt);
}

TEST_F(FileSystem, ProbeCreatesAndRemovesItsFileInTheNearestExistingFolder) {
  EXPECT_TRUE(fs->canCreateFiles(temp.path()));
  EXPECT_TRUE(fs->canCreateFiles(temp.sub("Programs\\Tesmarind Launcher")));
  // The second probe climbed from Programs\Tesmarind Launcher to the temporary folder, so an empty
  // listing also shows that it created neither missing folder.
  EXPECT_FALSE(fs->hasEntries(temp.path())) << "the probe file is gone again";
  EXPECT_FALSE(fs->canCreateFiles("Q:\\no such drive\\x"));
  // Another process's leftover probe (another process id) is no obstacle.
  std::FILE* f = _wfopen(toWide(temp.sub(".tesmarind-setup-probe-1")).c_str(), L"wb");
  ASSERT_TRUE(f);
  std::fclose(f);
  EXPECT_TRUE(fs->canCreateFiles(temp.path()));
}

TEST_F(FileSystem, ProtectedFolderThroughTheProbe) {
  // Nothing can be created in /proc, even as root: Wine shows it as Z:\proc.
  EXPECT_FALSE(fs->canCreateFiles("Z:\\proc\\Tesmarind Launcher"));
  // The false argument means not elevated, the case in which the probe decides.
  EXPECT_TRUE(isProtectedFolder("Z:\\proc\\Tesmarind Launcher", false, "C:\\users\\x", *fs));
  EXPECT_FALSE(isProtectedFolder(temp.sub("Programs\\Tesmarind Launcher"), false, "C:\\users\\x", *fs));
}

TEST_F(FileSystem, IsFileAndHasEntries) {
  const std::string exe = temp.sub("Tesmarind Launcher.exe");
  EXPECT_FALSE(fs->isFile(exe));
  std::filesystem::create_directory(toWide(exe));
  EXPECT_FALSE(fs->isFile(exe)) << "a folder of that name does not count";
  EXPECT_TRUE(fs->hasEntries(temp.path()));
  EXPECT_FALSE(fs->hasEntries(exe)) << "empty folder";
  test::copyFileTo(test::fixturePath("javaw.exe"), exe + "\\javaw.exe");
  EXPECT_TRUE(fs->isFile(exe + "\\javaw.exe"));
  EXPECT_TRUE(fs->hasEntries(exe));
  EXPECT_FALSE(fs->hasEntries(exe + "\\javaw.exe")) << "a file cannot be listed";
  EXPECT_FALSE(fs->hasEntries(temp.sub("missing")));
}

TEST_F(FileSystem, ResolvePathFollowsALinkAndKeepsTheMissingRest) {
  const std::string viaLink = test::fixturePath("links\\alias\\inner\\not yet\\Tesmarind Launcher");
  const std::string real = test::fixturePath("links\\real\\inner\\not yet\\Tesmarind Launcher");
  const std::string resolved = fs->resolvePath(viaLink);
  EXPECT_TRUE(samePath(resolved, real)) << resolved;
  EXPECT_FALSE(resolved.starts_with("\\\\?\\")) << resolved;
  EXPECT_TRUE(samePath(fs->resolvePath(temp.path()), temp.path()));
  EXPECT_EQ(fs->resolvePath("Q:\\no such drive\\x"), "Q:\\no such drive\\x");
}

}  // namespace
}  // namespace tesmarind
