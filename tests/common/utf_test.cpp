/*
 * Checks the UTF-8 and UTF-16 conversions, then trimming, template filling and system error texts.
 * Malformed input in either direction is expected to yield U+FFFD in place of the bad units, with
 * the valid text around it kept.
 */
#include "common/utf.hpp"

#include <gtest/gtest.h>

#include "common/system_error.hpp"
#include "common/text.hpp"

namespace tesmarind {
namespace {

TEST(Utf, RoundTripsEveryPlane) {
  const std::string text = "a\xC3\xB1\xE2\x82\xAC\xF0\x9F\x8E\xAE";  // a ñ € 🎮
  const std::u16string wide = utf16FromUtf8(text);
  // The characters take one to four bytes in UTF-8; the last lies above U+FFFF and so becomes a
  // surrogate pair.
  EXPECT_EQ(wide, (std::u16string{u'a', u'\u00F1', u'\u20AC', 0xD83C, 0xDFAE}));
  EXPECT_EQ(utf8FromUtf16(wide), text);
}

TEST(Utf, UnpairedSurrogatesBecomeReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  EXPECT_EQ(utf8FromUtf16(std::u16string{u'a', 0xD800, u'b'}), "a" + fffd + "b");
  EXPECT_EQ(utf8FromUtf16(std::u16string{0xDC00, 0xD83C}), fffd + fffd);
  EXPECT_EQ(utf8FromUtf16(std::u16string{0xDFAE, 0xD83C}), fffd + fffd);  // reversed pair
  // A null is an ordinary character here, so the expected string needs its length of 3.
  EXPECT_EQ(utf8FromUtf16(std::u16string{u'x', 0, u'y'}), std::string("x\0y", 3));
}

TEST(Utf, MalformedUtf8BecomesReplacementCharacters) {
  const std::u16string r{0xFFFD};
  EXPECT_EQ(utf16FromUtf8("\xC0\xAF"), r + r);                  // overlong
  // After 0xED a second byte of 0xA0 is not allowed, so each of the three bytes is replaced on its
  // own.
  EXPECT_EQ(utf16FromUtf8("\xED\xA0\x80"), r + r + r);          // encoded surrogate
  EXPECT_EQ(utf16FromUtf8("\xF4\x90\x80\x80"), r + r + r + r);  // above U+10FFFF
  // 0xE2 0x82 is a valid beginning, so the two bytes together give one replacement.
  EXPECT_EQ(utf16FromUtf8("a\xE2\x82"), u"a" + r);              // truncated
}

TEST(Text, TrimsUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trimUnicodeSpace(" \t\r\n\xC2\xA0"
                             "a b\xE2\x80\xAF\xE3\x80\x80"),
            "a b");
  EXPECT_EQ(trimUnicodeSpace("\xE2\x80\x8B"
                             "a"),
            "\xE2\x80\x8B"
            "a");  // zero-width space is not White_Space
  EXPECT_EQ(trimUnicodeSpace("   "), "");
  EXPECT_EQ(fillTemplate("short download: {} of {} bytes", {"5", "10"}), "short download: 5 of 10 bytes");
}

TEST(SystemError, AppendsTheCode) {
  // The line break that ends the system's message goes before the code is added.
  EXPECT_EQ(composeSystemErrorText("Access is denied.\r\n", 5), "Access is denied. (os error 5)");
  EXPECT_EQ(composeSystemErrorText("", 1234), "unknown error (os error 1234)");
}

}  // namespace
}  // namespace tesmarind
