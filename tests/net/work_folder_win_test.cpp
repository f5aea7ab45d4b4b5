#include "net/work_folder_win.hpp"

#include <gtest/gtest.h>
#include <windows.h>
// after windows.h
#include <sddl.h>

#include <regex>

#include "common/path_join.hpp"
#include "net/folder_removal_win.hpp"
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
  ASSERT_TRUE(
      ConvertStringSecurityDescriptorToSecurityDescriptorW(toWide(*sddl).c_str(), SDDL_REVISION_1, &sd, nullptr));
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
  EXPECT_TRUE(std::regex_match(
      name, std::regex("TesmarindSetup-" + std::to_string(GetCurrentProcessId()) + "-[1-9][0-9]{18}-0")))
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

// Makes a host symbolic link `link` to `target` (what Wine shows as a link:
// a folder link as a reparse point with tag 0, a file link as a plain file).
::testing::AssertionResult hostLink(const ScratchDir& scratch, const std::string& target, const std::string& link) {
  const int status =
      test::runHostShell(scratch.path(), "ln -s '" + test::hostPath(target) + "' '" + test::hostPath(link) + "'");
  if (status == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "ln -s " << target << " " << link << ": " << status;
}

// Links inside the work folder, to a folder and to a file outside: removing
// the work folder removes its own files and never what a link points to
// (Wine's DeleteFileW on a file link deletes the link's target).
TEST(RemoveWorkFolder, RemovesTreeButNeverFollowsLinks) {
  ScratchDir base("remove");
  ScratchDir outside("outside");
  ASSERT_TRUE(test::writeFile(outside / "keep.txt", "precious"));
  ASSERT_TRUE(test::writeFile(outside / "other.txt", "precious too"));
  const auto folder = createWorkFolderAt(base.path(), 1, 2);
  ASSERT_TRUE(folder);
  ASSERT_TRUE(CreateDirectoryW(toWide(joinPath(*folder, "sub")).c_str(), nullptr));
  ASSERT_TRUE(test::writeFile(joinPath(*folder, "sub\\inner.bin"), "abc"));
  ASSERT_TRUE(test::writeFile(joinPath(*folder, "readonly.txt"), "r"));
  SetFileAttributesW(toWide(joinPath(*folder, "readonly.txt")).c_str(), FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(hostLink(outside, outside.path(), joinPath(*folder, "link")));
  ASSERT_TRUE(hostLink(outside, outside / "other.txt", joinPath(*folder, "file-link")));
  const DWORD linkAttributes = GetFileAttributesW(toWide(joinPath(*folder, "link")).c_str());
  ASSERT_NE(linkAttributes, INVALID_FILE_ATTRIBUTES);
  ASSERT_TRUE(linkAttributes & FILE_ATTRIBUTE_REPARSE_POINT);

  removeWorkFolder(*folder);
  EXPECT_EQ(test::readFile(outside / "keep.txt"), "precious");
  EXPECT_EQ(test::readFile(outside / "other.txt"), "precious too");
  EXPECT_FALSE(exists(joinPath(*folder, "sub")));
  EXPECT_FALSE(exists(joinPath(*folder, "readonly.txt")));

  // A link given as the folder itself: only the link may go.
  ASSERT_TRUE(hostLink(outside, outside.path(), base / "TesmarindSetup-9-9-9"));
  removeWorkFolder(base / "TesmarindSetup-9-9-9");
  EXPECT_EQ(test::readFile(outside / "keep.txt"), "precious");
  EXPECT_EQ(test::readFile(outside / "other.txt"), "precious too");
}

// Another process of the user swaps a listed folder and a listed file for
// links to outside between the listing and the removal: neither link is
// followed, nothing outside changes, and what was not swapped still goes.
TEST(RemoveWorkFolder, EntriesSwappedForLinksAfterTheListingAreNotFollowed) {
  ScratchDir base("swap");
  ScratchDir outside("swap-outside");
  ASSERT_TRUE(CreateDirectoryW(toWide(outside / "nested").c_str(), nullptr));
  ASSERT_TRUE(test::writeFile(outside / "keep.txt", "precious"));
  ASSERT_TRUE(test::writeFile(outside / "nested\\deep.txt", "deep"));
  const auto folder = createWorkFolderAt(base.path(), 1, 3);
  ASSERT_TRUE(folder);
  ASSERT_TRUE(CreateDirectoryW(toWide(joinPath(*folder, "sub")).c_str(), nullptr));
  ASSERT_TRUE(test::writeFile(joinPath(*folder, "sub\\inner.bin"), "abc"));
  ASSERT_TRUE(test::writeFile(joinPath(*folder, "installer.exe"), "MZ"));
  ASSERT_TRUE(test::writeFile(joinPath(*folder, "plain.txt"), "p"));

  int swaps = 0;
  RemovalChecks checks;
  checks.afterListing = [&](const std::wstring& listed) {
    if (!fromWide(listed).ends_with("TesmarindSetup-1-3-0") || swaps++ != 0) return;
    const std::string w = test::hostPath(*folder);
    const std::string o = test::hostPath(outside.path());
    EXPECT_EQ(test::runHostShell(outside.path(), "mv '" + w + "/sub' '" + w + "/sub-moved' && ln -s '" + o + "' '" + w +
                                                     "/sub' && mv '" + w + "/installer.exe' '" + w +
                                                     "/installer-moved' && ln -s '" + o + "/keep.txt' '" + w +
                                                     "/installer.exe'"),
              0);
  };
  removeFolderTree(*folder, checks);

  EXPECT_EQ(swaps, 1);
  EXPECT_EQ(test::readFile(outside / "keep.txt"), "precious");
  EXPECT_EQ(test::readFile(outside / "nested\\deep.txt"), "deep");
  EXPECT_FALSE(exists(joinPath(*folder, "plain.txt")));
  // What was moved aside was not listed, so it stays for a later sweep.
  EXPECT_TRUE(exists(joinPath(*folder, "sub-moved\\inner.bin")));
}

// With no temporary folder (the lookup fails, or its path does not fit),
// nothing is taken for one: the sweep leaves the current drive's root alone
// and no work folder is made relative to the current folder.
TEST(TemporaryFolder, ALookupThatFailsGivesNoFolder) {
  const auto failing = [](DWORD, wchar_t*) -> DWORD {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  };
  const auto tooLong = [](DWORD size, wchar_t*) -> DWORD { return size + 40; };
  const auto fine = [](DWORD size, wchar_t* buffer) -> DWORD { return GetTempPathW(size, buffer); };
  const auto denied = temporaryFolderFrom(failing);
  ASSERT_FALSE(denied);
  EXPECT_EQ(denied.error().code, static_cast<std::uint32_t>(ERROR_ACCESS_DENIED));
  const auto overlong = temporaryFolderFrom(tooLong);
  ASSERT_FALSE(overlong);
  EXPECT_EQ(overlong.error().code, static_cast<std::uint32_t>(ERROR_FILENAME_EXCED_RANGE));
  EXPECT_EQ(temporaryFolderFrom(fine).value_or(""), userTempFolder());

  // What the program then has for its temporary folder: empty text.
  const std::string none = temporaryFolderFrom(failing).value_or("");
  ScratchDir cwd("no-temp");
  wchar_t saved[MAX_PATH + 1];
  ASSERT_NE(GetCurrentDirectoryW(MAX_PATH + 1, saved), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(toWide(cwd.path()).c_str()));
  const std::string root = cwd.path().substr(0, 3);  // the drive's root
  const std::string stale = root + "TesmarindSetup-17-1-1";
  ASSERT_TRUE(CreateDirectoryW(toWide(stale).c_str(), nullptr));
  ASSERT_TRUE(test::setLastWriteTime(stale, preciseFileTimeNow() - 48 * 3600ULL * 10000000ULL));

  sweepStaleWorkFolders(none);
  const bool staleKept = exists(stale);
  const auto made = createWorkFolderAt(none, 17, 5);
  const bool madeInCwd = exists(cwd / "TesmarindSetup-17-5-0") || exists(root + "TesmarindSetup-17-5-0");

  SetCurrentDirectoryW(saved);
  RemoveDirectoryW(toWide(stale).c_str());
  RemoveDirectoryW(toWide(cwd / "TesmarindSetup-17-5-0").c_str());
  RemoveDirectoryW(toWide(root + "TesmarindSetup-17-5-0").c_str());
  EXPECT_TRUE(staleKept);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(), noTemporaryFolderError());
  EXPECT_FALSE(madeInCwd);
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
  makeFolder("TesmarindSetup-4-5-6", now - 25 * hour);  // another user's (below)
  makeFolder("TesmarindSetup-future", now + 2 * hour);
  makeFolder("tesmarindsetup-other-case", now - 25 * hour);
  makeFolder("TesmarindSetup", now - 25 * hour);
  ASSERT_TRUE(test::writeFile(base / "TesmarindSetup-file", "x"));
  ASSERT_TRUE(test::setLastWriteTime(base / "TesmarindSetup-file", now - 25 * hour));
  // The link's target is old too, so only the link rule can keep it.
  ASSERT_EQ(
      test::runHostShell(outside.path(),
                         "touch -d '3 days ago' '" + test::hostPath(outside.path()) + "' && ln -s '" +
                             test::hostPath(outside.path()) + "' '" + test::hostPath(base / "TesmarindSetup-link") +
                             "' && touch -h -d '3 days ago' '" + test::hostPath(base / "TesmarindSetup-link") + "'"),
      0);

  // Wine reports every file as the user's own, so another user's folder is
  // told apart by name; every other folder gets the real rule.
  const auto owned = [](HANDLE folder) {
    wchar_t path[MAX_PATH + 8];
    const DWORD n = GetFinalPathNameByHandleW(folder, path, MAX_PATH + 8, FILE_NAME_NORMALIZED);
    if (n == 0 || std::wstring_view(path, n).ends_with(L"TesmarindSetup-4-5-6")) return false;
    return ownedByCurrentUser(folder);
  };
  sweepStaleWorkFolders(base.path(), owned, {});

  EXPECT_FALSE(exists(base / "TesmarindSetup-1-2-3"));
  for (const char* kept : {"TesmarindSetup-4-5-6", "TesmarindSetup-23h", "TesmarindSetup-future",
                           "tesmarindsetup-other-case", "TesmarindSetup", "TesmarindSetup-file", "TesmarindSetup-link"})
    EXPECT_TRUE(exists(base / kept)) << kept;
  EXPECT_EQ(test::readFile(outside / "keep.txt"), "precious");
}

}  // namespace
}  // namespace tesmarind
