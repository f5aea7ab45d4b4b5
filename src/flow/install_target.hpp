// What one run installs: a fresh installation into a checked folder, or a
// reinstallation over a recorded one. Plain values; any thread.
#pragma once
#include <string>
#include <variant>

#include "procs/installed_record.hpp"

namespace tesmarind {

struct FreshInstall {
  std::string folder;  // normalised and accepted by the install command
  bool desktopShortcut = true;
  bool operator==(const FreshInstall&) const = default;
};

struct RepairInstall {
  InstalledRecord record;
  bool operator==(const RepairInstall&) const = default;
};

using InstallTarget = std::variant<FreshInstall, RepairInstall>;

}  // namespace tesmarind
