/*
 * Moves an install target between the shared state and a command. A command takes the target,
 * checks its folder, then starts a run with it or parks it again.
 */
#include "flow/target_taking.hpp"

#include "flow/discovery.hpp"
#include "procs/folder_rules.hpp"

namespace tesmarind {

std::optional<InstallTarget> takeTarget(const Engine& engine) {
  // Reading and clearing happen in one withState call, so two commands cannot both take the same
  // parked target.
  auto parked = engine.withState([](EngineState& s) { return std::exchange(s.parkedTarget, std::nullopt); });
  if (parked) return parked;
  if (auto record = findInstalled(engine)) return InstallTarget{RepairInstall{std::move(*record)}};
  return std::nullopt;
}

// Replaces a target that is already parked; there is only one slot.
void parkTarget(const Engine& engine, InstallTarget target) {
  engine.withState([&](EngineState& s) { s.parkedTarget = std::move(target); });
}

bool checkTargetFolder(const Engine& engine, const InstallTarget& target) {
  const auto& core = engine.core();
  std::optional<std::string> reason;
  if (const auto* fresh = std::get_if<FreshInstall>(&target)) {
    if (isForbiddenFolder(fresh->folder, core.roamingAppData, *core.files)) reason = "the launcher's data folder";
  } else {
    // A recorded folder comes from discovery rather than the install command, so it goes through
    // its own check, which also supplies the reason.
    reason = checkRegisteredFolder(std::get<RepairInstall>(target).record.folder, core.roamingAppData, *core.files);
  }
  if (!reason) return true;
  engine.emit("error", {{"kind", "folder"}, {"message", "folder not allowed: " + *reason}});
  return false;
}

}  // namespace tesmarind
