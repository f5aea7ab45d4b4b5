#include "net/work_folder_win.hpp"

#include <gtest/gtest.h>
#include <windows.h>
// after windows.h
#include <sddl.h>

#include <regex>

#include "support/scratch_dir_win.hpp"

namespace tesmarind {
namespace {

using test::exists;
using test::ScratchDir;

std::string sidText(PSID sid) {
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return {};
  std::string out = fromWide(text);
  LocalFree(text);
  return out;
}

// The user's SID found another way than the token: by account name.
std::string userSidByName() {
  wchar_t name[256];
  DWORD nameSize = 256;
  if (!GetUserNameW(name, &nameSize)) return {};
  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD sidSize = sizeof sid;
  wchar_t domain[256];
  DWORD domainSize = 256;
  SID_NAME_USE use;
  if (!LookupAccountNameW(nullptr, name, sid, &sidSize, domain, &domainSize, &use)) return {};
  return sidText(sid);
}

// Wine keeps no folder access list, so the descriptor the folder is created
// with is checked in memory: protected, three full-access entries inherited
// by files and folders, for the token's user, Local System and Administrators.
TEST(WorkFolderAccess, DescriptorFromTheTokensUser) {
  const auto sddl = currentUserWorkFolderSddl();
  ASSERT_TRUE(sddl);
  const std::string user = userSidByName();
  ASSERT_TRUE(user.starts_with("S-1-5-")) << user;
  EXPECT_EQ(*sddl, workFolderSddl(user));

  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(toWide(*sddl).c_str(), SDDL_REVISION_1, &sd,
                                                                   nullptr));
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(sd, &control, &revision));
  EXPECT_TRUE(control & SE_DACL_PROTECTED);
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted));
  ASSERT_TRUE(present && dacl != nullptr);
  ASSERT_EQ(dacl->AceCount, 3);
  const std::string expectedSids[] = {user, "S-1-5-18", "S-1-5-32-544"};
  for (DWORD i = 0; i < 3; ++i) {
    void* raw = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, &raw));
    const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(raw);
    EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(ace->Header.AceFlags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
    EXPECT_EQ(ace->Mask, static_cast<DWORD>(FILE_ALL_ACCESS));
    EXPECT_EQ(sidText(const_cast<DWORD*>(&ace->SidStart)), expectedSids[i]);
  }
  LocalFree(sd);
}

TEST(CreateWorkFolder, NamesFolderByProcessAndTime) {
  ScratchDir base("create");
  const auto folder = createWorkFolder(base.path());
  ASSERT_TRUE(folder) << folder.error().text;
  const std::string name = folder->substr(base.path().size() + 1);
  EXPECT_TRUE(std::regex_match(name, std::regex("TesmarindSetup-" + std::to_string(GetCurrentProcessId()) +
                                                "-[1-9][0-9]{18}-0")))
      << name;
  EXPECT_TRUE(GetFileAttributesW(toWide(*folder).c_str()) & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(CreateWorkFolder, NextAttemptWhenTakenAndGivesUpAfterSixteen) {
  ScratchDir base("collide");
  const auto first = createWorkFolderAt(base.path(), 42, 1000);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, base / "TesmarindSetup-42-1000-0");
  EXPECT_EQ(createWorkFolderAt(base.path(), 42, 1000).value_or(""), base / "TesmarindSetup-42-1000-1");
  // A file of the attempt's name counts as taken as well.
  ASSERT_TRUE(test::writeFile(base / "TesmarindSetup-42-1000-2", "x"));
  EXPECT_EQ(createWorkFolderAt(base.path(), 42, 1000).value_or(""), base / "TesmarindSetup-42-1000-3");
  for (unsigned i = 4; i < 16; ++i) ASSERT_TRUE(createWorkFolderAt(base.path(), 42, 1000));
  const auto none = createWorkFolderAt(base.path(), 42, 1000);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text, "no free work folder name");
  EXPECT_TRUE(none.error().alreadyExists);
  EXPECT_FALSE(exists(base / "TesmarindSetup-42-1000-16"));
}

TEST(CreateWorkFolder, OtherErrorsAreReportedAtOnce) {
  ScratchDir base("missing");
  const auto folder = createWorkFolderAt(base / "no such folder", 1, 1);
  ASSERT_FALSE(folder);
  EXPECT_FALSE(folder.error().alreadyExists);
  EXPECT_EQ(folder.error().code, static_cast<std::uint32_t>(ERROR_PATH_NOT_FOUND));
  EXPECT_TRUE(folder.error().text.ends_with("(os error 3)")) << folder.error().text;
}

// A host symbolic link (what Wine shows as a reparse point with tag 0) to a
// folder outside: removing the work folder must not touch what it points to.
TEST(RemoveWorkFolder, RemovesTreeButNeverFollowsLinks) {
  ScratchDir base("remove");
  ScratchDir outside("outside");
  ASSERT_TRUE(test::writeFile(outside / "keep.txt", "precious"));
  const auto folder = createWorkFolderAt(base.path(), 1, 2);
  ASSERT_TRUE(folder);
  ASSERT_TRUE(CreateDirectoryW(toWide(joinPath(*folder, "sub")).c_str(), nullptr));
  ASSERT_TRUE(test::writeFile(joinPath(*folder, "sub\\inner.bin"), "abc"));
  ASSERT_TRUE(test::writeFile(joinPath(*folder, "readonly.txt"), "r"));
  SetFileAttributesW(toWide(joinPath(*folder, "readonly.txt")).c_str(), FILE_ATTRIBUTE_READONLY);
  ASSERT_EQ(test::runHostShell(outside.path(), "ln -s '" + test::hostPath(outside.path()) + "' '" +
                                                  test::hostPath(joinPath(*folder, "link")) + "'"),
            0);
  const DWORD linkAttributes = GetFileAttributesW(toWide(joinPath(*folder, "link")).c_str());
  ASSERT_NE(linkAttributes, INVALID_FILE_ATTRIBUTES);
  ASSERT_TRUE(linkAttributes & FILE_ATTRIBUTE_REPARSE_POINT);

  removeWorkFolder(*folder);
  EXPECT_EQ(test::readFile(outside / "keep.txt"), "precious");
  EXPECT_FALSE(exists(joinPath(*folder, "sub")));
  EXPECT_FALSE(exists(joinPath(*folder, "readonly.txt")));

  // A link given as the folder itself: only the link may go.
  ASSERT_EQ(test::runHostShell(outside.path(), "ln -s '" + test::hostPath(outside.path()) + "' '" +
                                                  test::hostPath(base / "TesmarindSetup-9-9-9") + "'"),
            0);
  removeWorkFolder(base / "TesmarindSetup-9-9-9");
  EXPECT_EQ(test::readFile(outside / "keep.txt"), "precious");
}

TEST(SweepStaleWorkFolders, KeepsAndRemovesByTheRules) {
  ScratchDir base("sweep");
  ScratchDir outside("sweep-outside");
  ASSERT_TRUE(test::writeFile(outside / "keep.txt", "precious"));
  const std::uint64_t hour = 3600ULL * 10000000ULL;
  const std::uint64_t now = preciseFileTimeNow();
  const auto makeFolder = [&](const std::string& name, std::uint64_t lastWrite) {
    const std::string path = base / name;
    EXPECT_TRUE(CreateDirectoryW(toWide(path).c_str(), nullptr)) << name;
    EXPECT_TRUE(test::setLastWriteTime(path, lastWrite)) << name;
  };
  // 25 h old with content: its own time is set after the content is written.
  ASSERT_TRUE(CreateDirectoryW(toWide(base / "TesmarindSetup-1-2-3").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(toWide(base / "TesmarindSetup-1-2-3\\sub").c_str(), nullptr));
  ASSERT_TRUE(test::writeFile(base / "TesmarindSetup-1-2-3\\sub\\f.bin", "data"));
  ASSERT_TRUE(test::setLastWriteTime(base / "TesmarindSetup-1-2-3", now - 25 * hour));
  makeFolder("TesmarindSetup-23h", now - 23 * hour);
  makeFolder("TesmarindSetup-future", now + 2 * hour);
  makeFolder("tesmarindsetup-other-case", now - 25 * hour);
  makeFolder("TesmarindSetup", now - 25 * hour);
  ASSERT_TRUE(test::writeFile(base / "TesmarindSetup-file", "x"));
  ASSERT_TRUE(test::setLastWriteTime(base / "TesmarindSetup-file", now - 25 * hour));
  // The link's target is old too, so only the link rule can keep it.
  ASSERT_EQ(test::runHostShell(outside.path(), "touch -d '3 days ago' '" + test::hostPath(outside.path()) +
                                                  "' && ln -s '" + test::hostPath(outside.path()) + "' '" +
                                                  test::hostPath(base / "TesmarindSetup-link") +
                                                  "' && touch -h -d '3 days ago' '" +
                                                  test::hostPath(base / "TesmarindSetup-link") + "'"),
            0);

  sweepStaleWorkFolders(base.path());

  EXPECT_FALSE(exists(base / "TesmarindSetup-1-2-3"));
  for (const char* kept : {"TesmarindSetup-23h", "TesmarindSetup-future", "tesmarindsetup-other-case",
                           "TesmarindSetup", "TesmarindSetup-file", "TesmarindSetup-link"})
    EXPECT_TRUE(exists(base / kept)) << kept;
  EXPECT_EQ(test::readFile(outside / "keep.txt"), "precious");
}

}  // namespace
}  // namespace tesmarind
