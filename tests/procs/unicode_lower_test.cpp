#include "procs/unicode_lower.hpp"

#include <gtest/gtest.h>

namespace tesmarind {
namespace {

TEST(LowerCaseUnicode, FoldsBeyondAscii) {
  EXPECT_EQ(lowerCaseUnicode("C:\\Games\\TL.EXE"), "c:\\games\\tl.exe");
  EXPECT_EQ(lowerCaseUnicode("\xC3\x91"
                             "AND\xC3\x9A"),
            "\xC3\xB1"
            "and\xC3\xBA");                                                             // ÑANDÚ
  EXPECT_EQ(lowerCaseUnicode("\xD0\x9C\xD0\x98\xD0\xA0"), "\xD0\xBC\xD0\xB8\xD1\x80");  // МИР
  EXPECT_EQ(lowerCaseUnicode("\xC4\x80\xC4\x81\xC4\x82"), "\xC4\x81\xC4\x81\xC4\x83");  // Ā ā Ă (alternating run)
  EXPECT_EQ(lowerCaseUnicode("\xE2\x84\xAA"), "k");                                     // Kelvin sign
  EXPECT_EQ(lowerCaseUnicode("\xC4\xB0"), "i\xCC\x87");                                 // İ: two code points
  EXPECT_EQ(lowerCaseUnicode("\xF0\x90\x90\x80"), "\xF0\x90\x90\xA8");                  // Deseret, beyond the BMP
  EXPECT_EQ(lowerCaseUnicode("\xEF\xBC\xA1"), "\xEF\xBD\x81");                          // fullwidth A
  EXPECT_EQ(lowerCaseUnicode("a\xFF"
                             "B"),
            "a\xEF\xBF\xBD"
            "b");                                                               // malformed byte
  EXPECT_EQ(lowerCaseUnicode("\xC3\x9F\xE2\x82\xAC"), "\xC3\x9F\xE2\x82\xAC");  // ß € unchanged
}

}  // namespace
}  // namespace tesmarind
