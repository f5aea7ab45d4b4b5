/*
 * Checks when joinPath puts a separator between folder and name.
 */
#include "common/path_join.hpp"

#include <gtest/gtest.h>

namespace tesmarind {
namespace {

TEST(JoinPath, AddsOneSeparatorOnlyWhereNeeded) {
  EXPECT_EQ(joinPath("C:\\Games", "x.exe"), "C:\\Games\\x.exe");
  EXPECT_EQ(joinPath("C:\\Games\\", "x.exe"), "C:\\Games\\x.exe");
  EXPECT_EQ(joinPath("C:/Games/", "x.exe"), "C:/Games/x.exe");
  EXPECT_EQ(joinPath("C:\\", "x.exe"), "C:\\x.exe");
  // "D:x.exe" is relative to the drive's current folder; an added backslash would name the root
  // instead.
  EXPECT_EQ(joinPath("D:", "x.exe"), "D:x.exe");
  EXPECT_EQ(joinPath("", "x.exe"), "x.exe");
}

}  // namespace
}  // namespace tesmarind
