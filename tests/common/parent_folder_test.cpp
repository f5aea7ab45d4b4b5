/*
 * Runs a table of Windows path shapes through both the narrow and the wide form of parentFolder.
 */
#include "common/parent_folder.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tesmarind {
namespace {

// Windows paths as std::filesystem reads them (a server name alone is a root).
TEST(ParentFolder, ReadsWindowsPaths) {
  // A root is its own parent. A trailing separator counts as an empty last name, so "C:\Games\"
  // gives "C:\Games", not "C:\".
  const struct {
    std::string path, parent;
  } cases[] = {
      {R"(C:\Games\Launcher\launcher.exe)", R"(C:\Games\Launcher)"},
      {R"(C:\Games)", R"(C:\)"},
      {R"(C:\)", R"(C:\)"},
      {"C:", "C:"},
      {"C:x", "C:"},
      {R"(C:\Games\\x)", R"(C:\Games)"},
      {R"(C:\Games\)", R"(C:\Games)"},
      {"C:/Games/x", "C:/Games"},
      {R"(\\server\share\x)", R"(\\server\share)"},
      {R"(\\server\share)", R"(\\server\)"},
      {R"(\\server)", R"(\\server)"},
      {R"(\Games\x)", R"(\Games)"},
      {R"(\x)", R"(\)"},
      {R"(a\b)", "a"},
      {"a", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parentFolder(c.path), c.parent) << c.path;
    // Widening char by char is right only while the table's paths are plain ASCII.
    const std::wstring wide(c.path.begin(), c.path.end());
    EXPECT_EQ(parentFolder(wide), std::wstring(c.parent.begin(), c.parent.end())) << c.path;
  }
}

}  // namespace
}  // namespace tesmarind
