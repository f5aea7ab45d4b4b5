/*
 * Runs verifyLockedFile over fake work files and checks what becomes of the file's hold. Each test
 * passes it the result of openHeld together with an expected SHA-512 digest. On success the
 * returned LockedFile keeps the hold until it is destroyed; on failure the caller gets an error
 * that also prints as text, and the file is no longer held.
 */
#include "verify/locked_file.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "doubles/fake_work_files.hpp"
#include "verify/sha512.hpp"

namespace tesmarind {
namespace {

std::array<std::uint8_t, 64> digestOf(const std::string& bytes) {
  return sha512Of({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// Larger than two reads, not a multiple of the read size.
std::string bigFile() {
  std::string s(2 * fileCheckReadSize + 12345, '\0');
  // The pattern repeats every 251 bytes, so unless the read size is a multiple of 251, hashing the
  // reads in the wrong order changes the digest.
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>(i * 131 % 251);
  return s;
}

TEST(VerifyLockedFile, HoldsTheFileWhileTheResultLives) {
  test::FakeWorkFiles files;
  const std::string bytes = bigFile();
  files.putFile("W\\setup.exe", bytes);
  {
    auto locked = verifyLockedFile("W\\setup.exe", files.openHeld("W\\setup.exe"), digestOf(bytes));
    ASSERT_TRUE(locked);
    EXPECT_EQ(locked->path(), "W\\setup.exe");
    EXPECT_TRUE(files.isHeld("W\\setup.exe"));
    // The hold travels with the move: locked lives on as a moved-from object, and the file must
    // stay held through moved alone.
    std::optional<LockedFile> moved(std::move(*locked));
    EXPECT_TRUE(files.isHeld("W\\setup.exe"));
  }
  EXPECT_FALSE(files.isHeld("W\\setup.exe"));
}

TEST(VerifyLockedFile, FailuresCloseTheFile) {
  const std::string bytes = bigFile();
  std::string changed = bytes;
  // One bit flips beyond the first read's worth of bytes and the length stays the same, so only
  // hashing past that point can notice it.
  changed[fileCheckReadSize + 7] ^= 1;
  struct Case {
    const char* what;
    std::optional<std::string> openError, readError;
    std::string content;
    FileCheckError error;
    std::string text;
  };
  const Case cases[] = {
      {"changed byte", {}, {}, changed, filecheck::Checksum{}, "Checksum"},
      {"shorter file", {}, {}, bytes.substr(1), filecheck::Checksum{}, "Checksum"},
      {"cannot open",
       "Access is denied. (os error 5)",
       {},
       bytes,
       filecheck::Locked{"Access is denied. (os error 5)"},
       "Locked(\"Access is denied. (os error 5)\")"},
      {"cannot read",
       {},
       "Bad \"sector\"\r\n (os error 23)",
       bytes,
       filecheck::Read{"Bad \"sector\"\r\n (os error 23)"},
       "Read(\"Bad \\\"sector\\\"\\r\\n (os error 23)\")"},
  };
  for (const auto& c : cases) {
    test::FakeWorkFiles files;
    files.putFile("W\\setup.exe", c.content);
    // Both errors are set before openHeld runs as an argument of the call below, or the open would
    // not see them.
    files.openError = c.openError;
    files.readError = c.readError;
    const auto locked = verifyLockedFile("W\\setup.exe", files.openHeld("W\\setup.exe"), digestOf(bytes));
    ASSERT_FALSE(locked) << c.what;
    EXPECT_EQ(locked.error(), c.error) << c.what;
    EXPECT_EQ(text(locked.error()), c.text) << c.what;
    EXPECT_FALSE(files.isHeld("W\\setup.exe")) << c.what;
  }
}

TEST(VerifyLockedFile, MissingFileIsLocked) {
  test::FakeWorkFiles files;
  const auto locked = verifyLockedFile("W\\none.exe", files.openHeld("W\\none.exe"), digestOf(""));
  ASSERT_FALSE(locked);
  EXPECT_TRUE(std::holds_alternative<filecheck::Locked>(locked.error()));
}

}  // namespace
}  // namespace tesmarind
