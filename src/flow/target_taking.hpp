// What repair and close_launcher share: taking the target to continue, and
// checking its folder. Any thread; the lock is held only to take or park.
#pragma once
#include <optional>

#include "flow/engine.hpp"

namespace tesmarind {

// The parked target (which leaves the state), else a repair of the installed
// launcher found by discovery, else nothing.
std::optional<InstallTarget> takeTarget(const Engine& engine);

// Puts the target back to wait for the launcher or Minecraft to close.
void parkTarget(const Engine& engine, InstallTarget target);

// Whether the target's folder may be installed into. When not, the "folder"
// error event has been sent and the target is dropped.
bool checkTargetFolder(const Engine& engine, const InstallTarget& target);

}  // namespace tesmarind
