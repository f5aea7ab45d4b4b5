/*
 * Checks how registry values are turned into optional UTF-8 text. Each test writes values with a
 * helper, some of them raw so that type, length and terminator can be wrong on purpose, then reads
 * them through the class under test. Unusable values come back as absent, not as an error or an
 * empty string. The last two tests cover which hive and which registry view is read.
 */
#include "procs/registry_access_win.hpp"

#include <gtest/gtest.h>

#include "support/registry_writer_win.hpp"

namespace tesmarind {
namespace {

const std::string testKey = "Software\\TesmarindTests\\RegistryAccess";

class ReadString : public ::testing::Test {
 protected:
  // Fixes the key and defaults to the current user, so most tests name only the value.
  std::optional<std::string> read(const std::string& value, InstallScope scope = InstallScope::CurrentUser) {
    return WinRegistryAccess{}.readString(scope, testKey, value);
  }
  test::RegistryWriter writer;
};

TEST_F(ReadString, ReadsTextAsUtf8) {
  ASSERT_TRUE(writer.setString(HKEY_CURRENT_USER, testKey, "plain", L"C:\\Games\\Tesmarind"));
  ASSERT_TRUE(writer.setString(HKEY_CURRENT_USER, testKey, "wide", L"C:\\Juegos\\\u00D1and\u00FA \U0001F3AE"));
  EXPECT_EQ(read("plain"), "C:\\Games\\Tesmarind");
  // The expected text is split because a hex escape takes in every hex digit that follows: "\x91"
  // directly before "and" would swallow the "a".
  EXPECT_EQ(read("wide"),
            "C:\\Juegos\\\xC3\x91"
            "and\xC3\xBA \xF0\x9F\x8E\xAE");
}

TEST_F(ReadString, MissingKeyValueOrWrongTypeIsAbsent) {
  const DWORD number = 131;
  ASSERT_TRUE(writer.setRaw(HKEY_CURRENT_USER, testKey, "dword", REG_DWORD, &number, sizeof number));
  // These are the UTF-16 bytes of "12" with a terminator. They would read as text, so only the
  // binary type can make the value absent.
  const unsigned char bytes[] = {'1', 0, '2', 0, 0, 0};
  ASSERT_TRUE(writer.setRaw(HKEY_CURRENT_USER, testKey, "binary", REG_BINARY, bytes, sizeof bytes));
  EXPECT_EQ(read("dword"), std::nullopt);
  EXPECT_EQ(read("binary"), std::nullopt);
  EXPECT_EQ(read("no such value"), std::nullopt);
  // Here the key itself is missing, not just the value.
  EXPECT_EQ(WinRegistryAccess{}.readString(InstallScope::CurrentUser, testKey + "\\Missing", "plain"), std::nullopt);
}

TEST_F(ReadString, EmptyValuesAreAbsent) {
  ASSERT_TRUE(writer.setString(HKEY_CURRENT_USER, testKey, "empty", L""));
  // This value has no data at all, not even the terminator that the one above has.
  ASSERT_TRUE(writer.setRaw(HKEY_CURRENT_USER, testKey, "zero-bytes", REG_SZ, L"", 0));
  EXPECT_EQ(read("empty"), std::nullopt);
  EXPECT_EQ(read("zero-bytes"), std::nullopt);
}

TEST_F(ReadString, SizeLimitIs65536Bytes) {
  // 32,767 units plus the terminator fill exactly 65,536 bytes.
  const std::wstring fits(32767, L'x');
  // One unit more makes 32,769 with the terminator, or 65,538 bytes, two over the limit.
  const std::wstring tooBig(32768, L'x');
  ASSERT_TRUE(writer.setString(HKEY_CURRENT_USER, testKey, "fits", fits));
  ASSERT_TRUE(writer.setString(HKEY_CURRENT_USER, testKey, "too-big", tooBig));
  EXPECT_EQ(read("fits"), std::string(32767, 'x'));
  EXPECT_EQ(read("too-big"), std::nullopt);
}

TEST_F(ReadString, TextEndsAtTheFirstNulAndBadSurrogatesAreReplaced) {
  const wchar_t embedded[] = {L'a', L'b', 0, L'c', L'd', 0};
  ASSERT_TRUE(writer.setRaw(HKEY_CURRENT_USER, testKey, "embedded", REG_SZ, embedded, sizeof embedded));
  // Four units with no terminator. The reader has to stop at the stored length and still keep the
  // last character.
  const wchar_t unterminated[] = {L'9', L'2', L'.', L'0'};
  ASSERT_TRUE(writer.setRaw(HKEY_CURRENT_USER, testKey, "unterminated", REG_SZ, unterminated, sizeof unterminated));
  // Half a surrogate pair has no UTF-8 form. It comes back as the replacement character, EF BF BD,
  // and the letters around it survive.
  const wchar_t lone[] = {L'a', static_cast<wchar_t>(0xD800), L'b', 0};
  ASSERT_TRUE(writer.setRaw(HKEY_CURRENT_USER, testKey, "lone", REG_SZ, lone, sizeof lone));
  EXPECT_EQ(read("embedded"), "ab");
  EXPECT_EQ(read("unterminated"), "92.0");
  EXPECT_EQ(read("lone"),
            "a\xEF\xBF\xBD"
            "b");
}

TEST_F(ReadString, ScopeSelectsTheHive) {
  // Both hives hold the same key and value name, so only the scope can decide which text comes
  // back.
  ASSERT_TRUE(writer.setString(HKEY_LOCAL_MACHINE, testKey, "where", L"machine"));
  ASSERT_TRUE(writer.setString(HKEY_CURRENT_USER, testKey, "where", L"user"));
  EXPECT_EQ(read("where", InstallScope::AllUsers), "machine");
  EXPECT_EQ(read("where", InstallScope::CurrentUser), "user");
}

TEST_F(ReadString, ReadsThe64BitViewAndReachesThe32BitViewByItsPath) {
  const std::string key = "SOFTWARE\\TesmarindTests\\Views";
  // The two writes share one path and differ only in the view flag, so Windows stores them apart.
  ASSERT_TRUE(writer.setString(HKEY_LOCAL_MACHINE, key, "v", L"sixty-four", KEY_WOW64_64KEY));
  ASSERT_TRUE(writer.setString(HKEY_LOCAL_MACHINE, key, "v", L"thirty-two", KEY_WOW64_32KEY));
  EXPECT_EQ(WinRegistryAccess{}.readString(InstallScope::AllUsers, key, "v"), "sixty-four");
  // Naming WOW6432Node in the path reaches the 32-bit copy although the reader itself uses the
  // 64-bit view.
  EXPECT_EQ(WinRegistryAccess{}.readString(InstallScope::AllUsers, "SOFTWARE\\WOW6432Node\\TesmarindTests\\Views", "v"),
            "thirty-two");
}

}  // namespace
}  // namespace tesmarind
