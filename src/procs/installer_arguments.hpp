// The launcher installer's command-line arguments. Pure; any thread.
#pragma once
#include <optional>
#include <string>

namespace tesmarind {

struct InstallerOptions {
  std::optional<std::string> folder;  // absent for a repair: the installer reuses its own
  bool allUsers = false;
  bool desktopShortcut = true;
};

// "/S", then "--no-desktop-shortcut" when no shortcut is wanted, then
// "/allusers" or "/currentuser", then "/D=<folder>" unquoted and last.
std::string buildInstallerArguments(const InstallerOptions& options);

}  // namespace tesmarind
