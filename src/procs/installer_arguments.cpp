#include "procs/installer_arguments.hpp"

namespace tesmarind {

std::string buildInstallerArguments(const InstallerOptions& options) {
  std::string args = "/S";
  if (!options.desktopShortcut) args += " --no-desktop-shortcut";
  args += options.allUsers ? " /allusers" : " /currentuser";
  // NSIS takes everything after "/D=" up to the end as the folder, spaces and
  // all, so it is written unquoted and must come last.
  if (options.folder) {
    args += " /D=";
    args += *options.folder;
  }
  return args;
}

}  // namespace tesmarind
