/*
 * Checks the ASCII case helpers and hex digit conversions, mostly at the edges of their ranges and
 * under a locale with different case rules.
 */
#include "common/ascii.hpp"

#include <gtest/gtest.h>

#include <clocale>

namespace tesmarind {
namespace {

TEST(Ascii, FoldsOnlyAToZ) {
  // The bytes just outside the letter ranges, and UTF-8 of É/é, stay as they are.
  EXPECT_EQ(asciiLowered("AZaz@[`{09"), "azaz@[`{09");
  EXPECT_EQ(asciiLowered("\xC3\x89"), "\xC3\x89");
  EXPECT_TRUE(equalsIgnoringAsciiCase("Tesmarind Launcher.EXE", "tesmarind launcher.exe"));
  // The two letters differ in their second byte, 0x89 against 0xA9, and neither byte is folded.
  EXPECT_FALSE(equalsIgnoringAsciiCase("\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9"));
  EXPECT_FALSE(equalsIgnoringAsciiCase("abc", "abcd"));
  EXPECT_TRUE(endsWithIgnoringAsciiCase("Setup-1.2.EXE", ".exe"));
  // A text shorter than the suffix must answer false, not read before its start.
  EXPECT_FALSE(endsWithIgnoringAsciiCase("exe", ".exe"));
}

TEST(Ascii, IgnoresTheLocale) {
  // A Turkish locale folds 'I' to a dotless i in std::tolower; ours never.
  const char* before = std::setlocale(LC_CTYPE, nullptr);
  // Copied because later setlocale calls may overwrite the string behind the returned pointer.
  const std::string saved = before ? before : "C";
  if (std::setlocale(LC_CTYPE, "tr_TR.ISO-8859-9") == nullptr && std::setlocale(LC_CTYPE, "tr_TR.UTF-8") == nullptr)
    GTEST_SKIP() << "no Turkish locale on this machine";
  EXPECT_EQ(asciiLowered("INSTALL"), "install");
  EXPECT_TRUE(equalsIgnoringAsciiCase("LAUNCHER.INI", "launcher.ini"));
  // The locale belongs to the whole process, so later tests would inherit the Turkish one.
  std::setlocale(LC_CTYPE, saved.c_str());
}

TEST(Ascii, HexDigits) {
  struct Case {
    char digit;
    int value;
  };
  // The -1 cases are the direct neighbours of the valid ranges, such as '/' before '0' and ':'
  // after '9'.
  for (const Case c : {Case{'0', 0}, Case{'9', 9}, Case{'a', 10}, Case{'f', 15}, Case{'A', 10}, Case{'F', 15},
                       Case{'/', -1}, Case{':', -1}, Case{'@', -1}, Case{'G', -1}, Case{'`', -1}, Case{'g', -1}})
    EXPECT_EQ(hexDigitValue(c.digit), c.value) << c.digit;
  for (unsigned v = 0; v < 16; ++v) {
    EXPECT_EQ(hexDigitValue(hexDigit(v)), static_cast<int>(v));
    EXPECT_EQ(hexDigitValue(hexDigit(v, true)), static_cast<int>(v));
  }
  // Only the low four bits count: 0x3A gives 0xA, so 'a'.
  EXPECT_EQ(hexDigit(0x3A), 'a');
  EXPECT_EQ(hexDigit(0x3A, true), 'A');
}

}  // namespace
}  // namespace tesmarind
