/*
 * Runs the locked-file check on real Windows files and looks at the sharing rules from outside. A
 * test writes a file through WorkFileAccess, verifies it through a freshly built access object,
 * and then uses probeFile to try reading, writing, renaming or deleting it. The probe yields 0 on
 * success and otherwise a Windows error code. The last test covers the step before this,
 * createNewFile, which must refuse names already taken and let others only read while the new file
 * is open.
 */
#include "verify/locked_file.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "net/work_file_access.hpp"
#include "support/probe_process_win.hpp"
#include "support/scratch_dir_win.hpp"
#include "verify/sha512.hpp"

namespace tesmarind {
namespace {

using test::probeFile;

std::array<std::uint8_t, 64> digestOf(const std::string& bytes) {
  return sha512Of({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

std::string content() {
  std::string s(700000, '\0');
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>(i % 253);
  return s;
}

// Writes the file the way the download does: created new, others may only read.
void writeNew(WorkFileAccess& files, const std::string& path, const std::string& bytes) {
  // The open file is released when this helper returns, which the later openHeld depends on: with
  // a writer still open it fails with error 32, as the busy file below shows. The ASSERT macros
  // leave only this helper, so after a failed write the calling test still goes on.
  auto file = files.createNewFile(path);
  ASSERT_TRUE(file) << file.error();
  ASSERT_TRUE((*file)->writeAll(std::as_bytes(std::span(bytes.data(), bytes.size()))));
}

// The file check over the system's files, opened the way the install opens them.
Result<LockedFile, FileCheckError> verifyOnDisk(const std::string& path, const std::array<std::uint8_t, 64>& digest) {
  // The access object is a temporary that is gone once this statement ends, so the returned
  // LockedFile has to keep the file held without it.
  return verifyLockedFile(path, buildWorkFileAccess()->openHeld(path), digest);
}

TEST(LockedFileWin, OthersMayOnlyReadUntilItIsDropped) {
  test::ScratchDir dir("locked");
  const auto files = buildWorkFileAccess();
  const std::string path = dir / "setup.exe";
  const std::string bytes = content();
  writeNew(*files, path, bytes);
  {
    auto locked = verifyOnDisk(path, digestOf(bytes));
    ASSERT_TRUE(locked) << text(locked.error());
    // Reading stays possible while the file is locked; the three probes after this one must each
    // be refused with a sharing violation.
    EXPECT_EQ(probeFile("read", path), 0U);
    EXPECT_EQ(probeFile("write", path), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(probeFile("delete", path), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(probeFile("rename", path, dir / "renamed.exe"), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(test::readFile(path), bytes);
  }
  // The same probes succeed once the block has ended, which shows that the refusals came from the
  // hold. Rename comes before delete because the delete needs the new name.
  EXPECT_EQ(probeFile("write", path), 0U);
  EXPECT_EQ(probeFile("rename", path, dir / "renamed.exe"), 0U);
  EXPECT_EQ(probeFile("delete", dir / "renamed.exe"), 0U);
}

TEST(LockedFileWin, FileChangedAfterTheTransferIsChecksum) {
  test::ScratchDir dir("changed");
  const auto files = buildWorkFileAccess();
  const std::string bytes = content();
  writeNew(*files, dir / "setup.exe", bytes);
  ASSERT_EQ(probeFile("write", dir / "setup.exe"), 0U);  // another process changes the first byte
  const auto locked = verifyOnDisk(dir / "setup.exe", digestOf(bytes));
  ASSERT_FALSE(locked);
  EXPECT_EQ(text(locked.error()), "Checksum");
  EXPECT_EQ(probeFile("delete", dir / "setup.exe"), 0U);  // and the file is not held
}

TEST(LockedFileWin, MissingOrBusyFileIsLocked) {
  test::ScratchDir dir("busy");
  const auto files = buildWorkFileAccess();
  auto missing = verifyOnDisk(dir / "none.exe", digestOf(""));
  ASSERT_FALSE(missing);
  // The system's message differs with its language, so only the wrapper and the error number are
  // compared. Error 2 means that the file was not found.
  EXPECT_TRUE(text(missing.error()).starts_with("Locked(\"")) << text(missing.error());
  EXPECT_TRUE(text(missing.error()).ends_with(" (os error 2)\")")) << text(missing.error());
  // While the writer still has it open for writing, it cannot be held.
  auto writer = files->createNewFile(dir / "open.exe");
  // The writer has to stay in scope until the check below, because its open handle is what causes
  // the sharing violation, error 32.
  ASSERT_TRUE(writer);
  const auto busy = verifyOnDisk(dir / "open.exe", digestOf(""));
  ASSERT_FALSE(busy);
  EXPECT_TRUE(text(busy.error()).ends_with(" (os error 32)\")")) << text(busy.error());
}

TEST(TargetFileWin, CreatedNewOnlyAndSharedForReading) {
  test::ScratchDir dir("target");
  const auto files = buildWorkFileAccess();
  ASSERT_TRUE(test::writeFile(dir / "exists.exe", "old"));
  const auto existing = files->createNewFile(dir / "exists.exe");
  ASSERT_FALSE(existing);
  // Error 80 says the file exists. The refusal must also leave the old content alone, so the next
  // line reads it back.
  EXPECT_TRUE(existing.error().ends_with("(os error 80)")) << existing.error();
  EXPECT_EQ(test::readFile(dir / "exists.exe"), "old");
  ASSERT_TRUE(CreateDirectoryW(toWide(dir / "folder.exe").c_str(), nullptr));
  EXPECT_FALSE(files->createNewFile(dir / "folder.exe"));
  // A dangling link of that name is not followed: nothing appears at its target.
  ASSERT_EQ(test::runHostShell(dir.path(), "ln -s '" + test::hostPath(dir / "elsewhere.exe") + "' '" +
                                               test::hostPath(dir / "link.exe") + "'"),
            0);
  EXPECT_FALSE(files->createNewFile(dir / "link.exe"));
  EXPECT_FALSE(test::exists(dir / "elsewhere.exe"));

  auto file = files->createNewFile(dir / "new.exe");
  ASSERT_TRUE(file) << file.error();
  // While the new file is still being written, other processes can already read it but can neither
  // change nor delete it.
  EXPECT_EQ(probeFile("read", dir / "new.exe"), 0U);
  EXPECT_EQ(probeFile("write", dir / "new.exe"), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(probeFile("delete", dir / "new.exe"), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
}

}  // namespace
}  // namespace tesmarind
