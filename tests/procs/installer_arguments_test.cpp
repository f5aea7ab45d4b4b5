/*
 * Pins the exact parameter text built from the installer options, where order and spacing matter
 * as much as content.
 */
#include "procs/installer_arguments.hpp"

#include <gtest/gtest.h>

namespace tesmarind {
namespace {

std::string args(std::optional<std::string> folder, bool allUsers, bool desktopShortcut) {
  InstallerOptions options;
  options.folder = std::move(folder);
  options.allUsers = allUsers;
  options.desktopShortcut = desktopShortcut;
  return buildInstallerArguments(options);
}

TEST(InstallerArguments, SwitchOrderAndUnquotedFolderLast) {
  // NSIS takes everything after "/D=" as the folder, so it has to come last and carry no quotes,
  // even with blanks in it.
  EXPECT_EQ(args("C:\\Program Files\\Tesmarind Launcher", true, true),
            "/S /allusers /D=C:\\Program Files\\Tesmarind Launcher");
  EXPECT_EQ(args(std::nullopt, false, false), "/S --no-desktop-shortcut /currentuser");
  EXPECT_EQ(args(std::nullopt, true, false), "/S --no-desktop-shortcut /allusers");
  EXPECT_EQ(args("D:\\TL", false, true), "/S /currentuser /D=D:\\TL");
  EXPECT_EQ(args("D:\\A  B\\", false, false), "/S --no-desktop-shortcut /currentuser /D=D:\\A  B\\");
}

}  // namespace
}  // namespace tesmarind
