/*
 * Checks how an installation is read back from the registry and matched against the disk. The
 * tests fill a fake registry and a fake file system, then call readers that go from one scope's
 * cleaned record, to a choice between scopes, to an exact version check. Both fakes start fresh in
 * each test, but within one test the values pile up, so later expectations depend on the earlier
 * writes.
 */
#include "procs/installed_record.hpp"

#include <gtest/gtest.h>

#include "doubles/fake_file_system.hpp"
#include "doubles/fake_registry.hpp"
#include "doubles/fake_shell.hpp"
#include "procs/launcher_identity.hpp"

namespace tesmarind {
namespace {

const std::string installKey(launcher::installKey);
const std::string uninstallKey(launcher::uninstallKey);

class Record : public ::testing::Test {
 protected:
  // The folder is stored under installKey and the version under uninstallKey, so a test can set
  // one and leave the other out.
  void setLocation(InstallScope scope, std::string text) {
    registry.set(scope, installKey, "InstallLocation", std::move(text));
  }
  void setVersion(InstallScope scope, std::string text) {
    registry.set(scope, uninstallKey, "DisplayVersion", std::move(text));
  }
  test::FakeRegistry registry;
  test::FakeFileSystem fs;
};

TEST(ProgramFilePath, JoinsTheLauncherProgram) {
  EXPECT_EQ(programFilePath("D:\\T L"), "D:\\T L\\Tesmarind Launcher.exe");
}

// Outer blanks go first, then quotes, with no second trim: a quoted single blank still gives a
// record whose folder is one space. Quotes are removed however many there are, so three in a row
// leave nothing.
TEST_F(Record, FolderIsTrimmedAndUnquoted) {
  // Stored text, then the folder read back ("" for no record).
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\Games\\TL", "C:\\Games\\TL"},
      {"  \"C:\\Games\\TL\"\t", "C:\\Games\\TL"},
      {"\"\"C:\\A B\\\"\"", "C:\\A B\\"},
      {"\xE2\x80\x83"
       "C:\\X"
       "\xC2\xA0",
       "C:\\X"},                   // em space, no-break space
      {"\" C:\\X \"", " C:\\X "},  // blanks inside quotes stay
      {"\"\"", ""},
      {"  \"\"\"  ", ""},
      {"\" \"", " "},
      {"   ", ""},
  };
  for (const auto& [stored, folder] : cases) {
    setLocation(InstallScope::CurrentUser, stored);
    const auto record = readRecord(registry, InstallScope::CurrentUser);
    if (folder.empty()) {
      EXPECT_EQ(record, std::nullopt) << stored;
    } else {
      // ASSERT ends the test here, because the lines below dereference the record.
      ASSERT_TRUE(record) << stored;
      EXPECT_EQ(record->folder, folder) << stored;
      EXPECT_EQ(record->scope, InstallScope::CurrentUser);
    }
  }
}

TEST_F(Record, VersionIsTrimmedButQuotesStayAndBlankMeansAbsent) {
  setLocation(InstallScope::AllUsers, "C:\\TL");
  EXPECT_EQ(readRecord(registry, InstallScope::AllUsers),
            (InstalledRecord{"C:\\TL", std::nullopt, InstallScope::AllUsers}));
  setVersion(InstallScope::AllUsers, "  1.4.2 \r\n");
  // The arrow needs a record to exist. The folder set at the start provides it, whatever the
  // version text is.
  EXPECT_EQ(readRecord(registry, InstallScope::AllUsers)->version, "1.4.2");
  setVersion(InstallScope::AllUsers, "\"1.4.2\"");
  EXPECT_EQ(readRecord(registry, InstallScope::AllUsers)->version, "\"1.4.2\"");
  setVersion(InstallScope::AllUsers, " \t ");
  EXPECT_EQ(readRecord(registry, InstallScope::AllUsers)->version, std::nullopt);
  // Nothing was written for this scope, and the other scope's record does not stand in for it.
  EXPECT_EQ(readRecord(registry, InstallScope::CurrentUser), std::nullopt);
}

TEST_F(Record, FindPrefersCurrentUserAndNeedsTheProgramFile) {
  setLocation(InstallScope::CurrentUser, "C:\\User\\TL");
  setVersion(InstallScope::CurrentUser, "1.0.0");
  setLocation(InstallScope::AllUsers, "C:\\Program Files\\TL");
  setVersion(InstallScope::AllUsers, "9.0.0");
  // Both scopes are fully registered, but no program file exists yet, so neither counts.
  EXPECT_EQ(findInstalledRecord(registry, fs), std::nullopt);

  // Only the second choice has its file, so the current user's record is passed over instead of
  // ending the search.
  fs.addFile("C:\\Program Files\\TL\\Tesmarind Launcher.exe");
  EXPECT_EQ(findInstalledRecord(registry, fs),
            (InstalledRecord{"C:\\Program Files\\TL", "9.0.0", InstallScope::AllUsers}));

  // Now both qualify, and the current user wins although 1.0.0 is lower than 9.0.0: scope decides,
  // not version.
  fs.addFile("C:\\User\\TL\\Tesmarind Launcher.exe");
  EXPECT_EQ(findInstalledRecord(registry, fs), (InstalledRecord{"C:\\User\\TL", "1.0.0", InstallScope::CurrentUser}));
  EXPECT_EQ(installedRecords(registry, fs).size(), 2u);
}

TEST_F(Record, CheckInstalledReadsOnlyTheScopeRunAndComparesExactly) {
  fs.addFile("C:\\TL\\Tesmarind Launcher.exe");
  setLocation(InstallScope::AllUsers, "C:\\TL");
  setVersion(InstallScope::AllUsers, "2.1.0");
  // File and version both fit, but they belong to the other scope.
  EXPECT_EQ(checkInstalled(registry, fs, InstallScope::CurrentUser, "2.1.0"), std::nullopt);
  EXPECT_TRUE(checkInstalled(registry, fs, InstallScope::AllUsers, "2.1.0"));
  EXPECT_EQ(checkInstalled(registry, fs, InstallScope::AllUsers, "v2.1.0"), std::nullopt);
  EXPECT_EQ(checkInstalled(registry, fs, InstallScope::AllUsers, "2.1"), std::nullopt);
  setVersion(InstallScope::AllUsers, "v2.1.0");
  EXPECT_EQ(checkInstalled(registry, fs, InstallScope::AllUsers, "2.1.0"), std::nullopt);
  // The matching version is put back so that only the removed file can explain the last result.
  setVersion(InstallScope::AllUsers, "2.1.0");
  fs.removeFile("C:\\TL\\Tesmarind Launcher.exe");
  EXPECT_EQ(checkInstalled(registry, fs, InstallScope::AllUsers, "2.1.0"), std::nullopt);
}

TEST_F(Record, ShortcutLooksOnTheDesktopOfTheScope) {
  test::FakeShell shell;
  EXPECT_TRUE(shortcutExists(shell, fs, false)) << "unknown desktop keeps the default";
  shell.setDesktopFolder(false, "C:\\Users\\u\\Desktop");
  shell.setDesktopFolder(true, "C:\\Users\\Public\\Desktop");
  EXPECT_FALSE(shortcutExists(shell, fs, false));
  // The link lies on the public desktop, so only the query for all users may see it.
  fs.addFile("C:\\Users\\Public\\Desktop\\Tesmarind Launcher.lnk");
  EXPECT_FALSE(shortcutExists(shell, fs, false));
  EXPECT_TRUE(shortcutExists(shell, fs, true));
}

}  // namespace
}  // namespace tesmarind
