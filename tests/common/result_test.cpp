/*
 * Checks the quoted and escaped text that debugForm and quotedDebug build.
 */
#include "common/result.hpp"

#include <gtest/gtest.h>

namespace tesmarind {
namespace {

TEST(DebugForm, QuotesAndEscapes) {
  EXPECT_EQ(debugForm("Malformed", "version"), "Malformed(\"version\")");
  EXPECT_EQ(debugForm("Locked", "Access is denied. (os error 5)"), "Locked(\"Access is denied. (os error 5)\")");
  // The literal is split so that "d" is not read as another digit of \x7f.
  EXPECT_EQ(quotedDebug("a \"b\" \\c\r\n\t\x01\x1f\x7f"
                        "d\xC3\xB1"),
            "\"a \\\"b\\\" \\\\c\\r\\n\\t\\u{1}\\u{1f}\\u{7f}d\xC3\xB1\"");
  // The explicit length keeps the null, which would otherwise end the text.
  EXPECT_EQ(quotedDebug(std::string_view("\0", 1)), "\"\\0\"");
}

}  // namespace
}  // namespace tesmarind
