/*
 * Checks that an argument is quoted so that the usual Windows parsing gives it back unchanged.
 */
#include "procs/command_line.hpp"

#include <gtest/gtest.h>

namespace tesmarind {
namespace {

TEST(QuoteCommandLineArgument, QuotesOnlyWhatNeedsIt) {
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\Games\\TL.exe", "C:\\Games\\TL.exe"},
      {"C:\\Tesmarind Launcher\\Tesmarind Launcher.exe", "\"C:\\Tesmarind Launcher\\Tesmarind Launcher.exe\""},
      {"", "\"\""},
      {"C:\\a b\\", "\"C:\\a b\\\\\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
      {"tab\there", "\"tab\there\""},
  };
  for (const auto& [arg, quoted] : cases) EXPECT_EQ(quoteCommandLineArgument(arg), quoted) << arg;
}

}  // namespace
}  // namespace tesmarind
