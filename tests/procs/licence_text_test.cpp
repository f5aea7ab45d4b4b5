/*
 * Compares the built-in licence text with its source file, then checks its size, character range,
 * line endings, opening and end.
 */
#include "procs/licence_text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace tesmarind {
namespace {

TEST(LicenceText, IsTheResourceByteForByteInAsciiWithCrlfLines) {
  const std::string_view text = licenceText();
  // Binary mode keeps each CRLF as stored. Text mode on Windows would turn it into a bare LF and
  // the comparison would fail.
  std::ifstream file(TESMARIND_SOURCE_DIR "/src/procs/licence_es.txt", std::ios::binary);
  const std::string source{std::istreambuf_iterator<char>(file), {}};
  EXPECT_EQ(text, source);
  EXPECT_EQ(text.size(), 4378u);
  EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return c > 0 && c < 0x7F; }));
  std::size_t crlf = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ASSERT_GT(i, 0u);
      EXPECT_EQ(text[i - 1], '\r') << "bare LF at " << i;
      ++crlf;
    } else if (text[i] == '\r') {
      // The bound is tested first so that a CR at the very end does not read past the text.
      EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare CR at " << i;
    }
  }
  EXPECT_EQ(crlf, 103u);
  EXPECT_TRUE(text.ends_with("\r\n"));
  EXPECT_TRUE(text.starts_with("TESMARIND LAUNCHER\r\nCONTRATO DE LICENCIA DE USUARIO FINAL\r\n"));
}

}  // namespace
}  // namespace tesmarind
