/*
 * Tests the rules for where the launcher may be installed, with a fake file system and registry.
 * The first tests need nothing but text: completing a chosen folder, validating it and comparing
 * paths. The Rules tests add state such as links, writable folders, files and registry records.
 * The fakes also count resolve and probe calls, so a test can demand that a rule was settled
 * without them.
 */
#include "procs/folder_rules.hpp"

#include <gtest/gtest.h>

#include "doubles/fake_file_system.hpp"
#include "doubles/fake_registry.hpp"
#include "procs/launcher_identity.hpp"

namespace tesmarind {
namespace {

// Puts both outcomes into one string so that a table can list them side by side; the leading !
// keeps a problem's name from passing for a path.
std::string show(const Result<std::string, FolderProblem>& r) {
  return r ? *r : "!" + std::string(folderProblemText(r.error()));
}

TEST(FolderRules, InstallFolderForAChosenFolder) {
  // The launcher's name is added unless the last folder already has it in any letter case, and
  // then the chosen spelling stays. In \\server\Tesmarind Launcher the name belongs to the share,
  // which is a root, so it is added all the same.
  const std::pair<std::string, std::string> cases[] = {
      {"D:", "D:\\Tesmarind Launcher"},
      {"D:\\", "D:\\Tesmarind Launcher"},
      {"D:\\Games\\", "D:\\Games\\Tesmarind Launcher"},
      {"D:\\Games//", "D:\\Games\\Tesmarind Launcher"},
      {"D:\\Games\\tesmarind LAUNCHER", "D:\\Games\\tesmarind LAUNCHER"},
      {"D:\\Games\\Tesmarind Launcher\\", "D:\\Games\\Tesmarind Launcher"},
      {"D:\\Games\\Tesmarind Launcher\\.", "D:\\Games\\Tesmarind Launcher\\."},
      {"D:\\Games\\Tesmarind Launcher2", "D:\\Games\\Tesmarind Launcher2\\Tesmarind Launcher"},
      {"C:\\", "C:\\Tesmarind Launcher"},
      {"\\\\server\\share", "\\\\server\\share\\Tesmarind Launcher"},
      {"\\\\server\\share\\", "\\\\server\\share\\Tesmarind Launcher"},
      {"\\\\server\\Tesmarind Launcher", "\\\\server\\Tesmarind Launcher\\Tesmarind Launcher"},
      {"D:\\Games\\..", "!TooShallow"},
      {"", "!NotAbsolute"},
      {"Games", "!NotAbsolute"},
      {"C:/Games", "!NotAbsolute"},
      {"D:\\Ga\"mes", "!BadCharacter"},
  };
  for (const auto& [chosen, expected] : cases) EXPECT_EQ(show(installFolderFor(chosen)), expected) << chosen;
}

TEST(FolderRules, Validation) {
  // Games\"X is relative too but gives BadCharacter, so characters are tested before the form of
  // the path. The length 9 keeps the zero byte inside the string, which would otherwise end at
  // C:\Ga.
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\Games", ""},
      {"c:\\Games\\", ""},
      {"C:\\Games\\.\\X", ""},
      {"C:\\Program Files\\<odd>|name?*:", ""},
      {"\\\\server\\share\\Apps", ""},
      {"C:\\", "TooShallow"},
      {"C:\\.\\", "TooShallow"},
      {"C:\\\\\\", "TooShallow"},
      {"\\\\server\\share", "TooShallow"},
      {"\\\\server\\share\\", "TooShallow"},
      {"C:\\Games\\..\\X", "TooShallow"},
      {"C:\\Games\\X\\..", "TooShallow"},
      {"C:\\Games\\..X", ""},
      {"C:/Games/X", "NotAbsolute"},
      {"C:Games\\X", "NotAbsolute"},
      {"Games\\X", "NotAbsolute"},
      {"\\Games\\X", "NotAbsolute"},
      {"1:\\Games", "NotAbsolute"},
      {"\\\\?\\C:\\Games\\X", "NotAbsolute"},
      {"\\\\.\\C:\\Games\\X", "NotAbsolute"},
      {"\\\\?x\\Games\\X", ""},
      {"Games\\\"X", "BadCharacter"},
      {std::string("C:\\Ga\0mes", 9), "BadCharacter"},
      {"C:\\Ga\tmes", "BadCharacter"},
      {"C:\\Ga\x7Fmes", "BadCharacter"},
      {"C:\\Ga\xC2\x85mes", "BadCharacter"},  // U+0085
      {"C:\\Ga\xC2\xA0mes", ""},              // U+00A0 is fine
  };
  for (const auto& [folder, expected] : cases) {
    const auto problem = validateFolder(folder);
    EXPECT_EQ(problem ? std::string(folderProblemText(*problem)) : "", expected) << folder;
  }
}

TEST(FolderRules, OverlapAndSamePath) {
  EXPECT_TRUE(samePath("C:\\Games\\TL", "c:/games/tl//"));
  // These are the UTF-8 bytes of capital and small N with tilde: ignoring case must work beyond
  // ASCII.
  EXPECT_TRUE(samePath("C:\\\xC3\x91", "c:\\\xC3\xB1\\"));
  EXPECT_FALSE(samePath("C:\\Games\\TL", "C:\\Games\\TL2"));
  EXPECT_TRUE(foldersOverlap("C:\\Games", "C:\\GAMES\\TL\\bin"));
  EXPECT_TRUE(foldersOverlap("C:\\GAMES\\TL\\bin", "C:\\Games\\"));
  // A common start of the text is not enough, the match has to end at a separator.
  EXPECT_FALSE(foldersOverlap("C:\\Games\\TL", "C:\\Games\\TL Extra"));
  EXPECT_EQ(normalFolderForm("C:/A\\B\\\\"), "c:\\a\\b\\");
}

TEST(FolderRules, ComponentCount) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"C:\\", 2},
      {"C:", 1},
      {"C:\\Users\\u", 4},
      {"C:\\Users\\\\u\\.\\", 4},
      {"C:/Users/u/", 4},
      {"\\\\srv\\share", 2},
      {"\\\\srv\\share\\x", 3},
      {"Games\\X", 2},
      {"C:\\a\\..\\b", 5},
  };
  for (const auto& [path, count] : cases) EXPECT_EQ(componentCount(path), count) << path;
}

class Rules : public ::testing::Test {
 protected:
  const std::string roaming = "C:\\Users\\ana\\AppData\\Roaming";
  const std::string profile = "C:\\Users\\ana";
  test::FakeFileSystem fs;
  test::FakeRegistry registry;
};

TEST_F(Rules, ForbiddenIsTheDataFolderItsContentsAndItsAncestors) {
  for (const std::string& folder :
       {roaming, roaming + "\\Tesmarind Launcher", roaming + "\\tesmarind launcher\\Java\\x", std::string("C:\\Users"),
        std::string("C:\\"),
        // Written another way that Windows reads as the same folder.
        roaming + "\\\\Tesmarind Launcher", roaming + "\\.\\Tesmarind Launcher",
        std::string("C:\\\\Users\\ana\\AppData//Roaming\\Tesmarind Launcher\\\\Java")})
    EXPECT_TRUE(isForbiddenFolder(folder, roaming, fs)) << folder;
  // Doubled separators collapse inside a path but not at its start: \\C:\Users is a network form
  // and must not be read as C:\Users.
  for (const std::string& folder :
       {roaming + "\\Tesmarind Launcher Extra", std::string("C:\\Games\\Tesmarind Launcher"),
        roaming + "\\\\Tesmarind Launcher Extra", std::string("\\\\C:\\Users\\ana\\AppData\\Roaming")})
    EXPECT_FALSE(isForbiddenFolder(folder, roaming, fs)) << folder;
}

TEST_F(Rules, ForbiddenThroughALinkIsFoundOnlyAfterThePlainTest) {
  // The first folder is refused by its text, so no path is resolved. The one under D:\Link matches
  // only once the link is replaced by its target.
  fs.addLink("D:\\Link", roaming);
  EXPECT_TRUE(isForbiddenFolder(roaming + "\\Tesmarind Launcher", roaming, fs));
  EXPECT_EQ(fs.resolveCalls(), 0);
  EXPECT_TRUE(isForbiddenFolder("D:\\Link\\Tesmarind Launcher\\x", roaming, fs));
  EXPECT_GT(fs.resolveCalls(), 0);
  EXPECT_FALSE(isForbiddenFolder("D:\\Other\\Tesmarind Launcher", roaming, fs));
}

TEST_F(Rules, RegisteredFolderReasons) {
  EXPECT_EQ(checkRegisteredFolder("C:\\Games\\TL", roaming, fs), std::nullopt);
  EXPECT_EQ(checkRegisteredFolder("C:\\", roaming, fs), "the registered folder is not valid (TooShallow)");
  EXPECT_EQ(checkRegisteredFolder("Games", roaming, fs), "the registered folder is not valid (NotAbsolute)");
  EXPECT_EQ(checkRegisteredFolder(roaming + "\\Tesmarind Launcher\\bin", roaming, fs), "the launcher's data folder");
}

TEST_F(Rules, ProtectedWhenNotElevatedFollowsTheProbe) {
  // Without elevation the probe's answer is the whole rule, so C:\Windows is not protected here,
  // where the fake was not told to refuse it.
  fs.setWritable("C:\\Program Files\\Tesmarind Launcher", false);
  EXPECT_TRUE(isProtectedFolder("C:\\Program Files\\Tesmarind Launcher", false, profile, fs));
  EXPECT_FALSE(isProtectedFolder(profile + "\\AppData\\Local\\Programs\\Tesmarind Launcher", false, profile, fs));
  EXPECT_FALSE(isProtectedFolder("C:\\Windows", false, profile, fs)) << "the probe decides, not the path";
}

TEST_F(Rules, ProtectedWhenElevatedIsEverythingOutsideTheProfile) {
  // An elevated process can write almost anywhere, so a probe would tell nothing. With all folders
  // writable, a true below can come only from the path, and C:\Users\anabel shows that the profile
  // is matched by whole names.
  fs.setDefaultWritable(true);
  const std::pair<std::string, bool> cases[] = {
      {"C:\\Program Files\\Tesmarind Launcher", true},
      {profile + "\\Games\\Tesmarind Launcher", false},
      {"c:/users/ANA/", false},
      {profile, false},
      {"C:\\", true},
      {"C:\\Users", true},
      {"C:\\Users\\anabel\\Games", true},
      {"D:\\Games", true},
  };
  for (const auto& [folder, isProtected] : cases)
    EXPECT_EQ(isProtectedFolder(folder, true, profile, fs), isProtected) << folder;
  EXPECT_EQ(fs.probeCalls(), 0);
}

TEST_F(Rules, BusyFolder) {
  const std::string folder = "D:\\Games\\Tesmarind Launcher";
  EXPECT_FALSE(isBusyFolder(folder, registry, fs)) << "missing or empty";
  fs.addNonEmptyFolder(folder);
  EXPECT_TRUE(isBusyFolder(folder, registry, fs)) << "unrelated files";

  // Either program file marks the folder as the launcher's own. Each is removed again before the
  // next step, so that every mark is tested alone.
  fs.addFile(folder + "\\Uninstall Tesmarind Launcher.exe");
  EXPECT_FALSE(isBusyFolder(folder, registry, fs));
  fs.removeFile(folder + "\\Uninstall Tesmarind Launcher.exe");
  fs.addFile(folder + "\\Tesmarind Launcher.exe");
  EXPECT_FALSE(isBusyFolder(folder, registry, fs));
  fs.removeFile(folder + "\\Tesmarind Launcher.exe");

  // The folder of a record in either hive is the launcher's own, files or not.
  const std::string key(launcher::installKey);
  // Quotes, slashes, letter case and the closing separator of the stored value must not prevent
  // the match.
  registry.set(InstallScope::AllUsers, key, "InstallLocation", "\"d:/games/TESMARIND LAUNCHER/\"");
  EXPECT_FALSE(isBusyFolder(folder, registry, fs));
  registry.set(InstallScope::AllUsers, key, "InstallLocation", "D:\\Games");
  EXPECT_TRUE(isBusyFolder(folder, registry, fs)) << "a record of a containing folder does not count";
  // The AllUsers record still names D:\Games, so a match in one hive is enough.
  registry.set(InstallScope::CurrentUser, key, "InstallLocation", folder);
  EXPECT_FALSE(isBusyFolder(folder, registry, fs));
}

TEST(FolderRules, DefaultInstallFolder) {
  EXPECT_EQ(defaultInstallFolder("C:\\Users\\ana\\AppData\\Local\\Programs"),
            "C:\\Users\\ana\\AppData\\Local\\Programs\\Tesmarind Launcher");
  // Adding the name to empty text would give \Tesmarind Launcher, a folder on the current drive's
  // root.
  EXPECT_EQ(defaultInstallFolder(""), "");
}

}  // namespace
}  // namespace tesmarind
