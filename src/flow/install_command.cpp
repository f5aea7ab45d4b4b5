/*
 * Turns an install request into a run. The folder is brought into its install form and put through
 * the checks, and the first refusal ends the command with an event. A target that passes is either
 * parked because Minecraft is running or handed to startJob.
 */
#include "flow/install_command.hpp"

#include "procs/folder_rules.hpp"

namespace tesmarind {
namespace {

const nlohmann::json success{{"success", true}};

void folderError(const Engine& engine, std::string_view reason) {
  engine.emit("error", {{"kind", "folder"}, {"message", "folder not allowed: " + std::string(reason)}});
}

}  // namespace

CommandAnswer installCommand(const Engine& engine, const InstallOpts& opts) {
  const auto& core = engine.core();
  // Cleared before any check, so a refused request does not leave an older target waiting.
  engine.withState([](EngineState& s) { s.parkedTarget.reset(); });

  auto folder = installFolderFor(opts.folder);
  if (!folder) {
    folderError(engine, folderProblemText(folder.error()));
    return success;
  }
  if (isForbiddenFolder(*folder, core.roamingAppData, *core.files)) {
    folderError(engine, "the launcher's data folder");
    return success;
  }
  if (isBusyFolder(*folder, *core.registry, *core.files)) {
    engine.emit("error", {{"kind", "folder-busy"}, {"message", "the folder already holds other files"}});
    return success;
  }

  InstallTarget target = FreshInstall{std::move(*folder), opts.desktopShortcut};
  if (isMinecraftRunning(core.processes->listProcesses(), core.roamingAppData)) {
    engine.withState([&](EngineState& s) { s.parkedTarget = std::move(target); });
    return nlohmann::json{{"error", "MINECRAFT_OPEN"}};
  }
  // startJob has already parked the target when it answers false.
  if (!engine.startJob(std::move(target))) return noThreadForRun();
  return success;
}

}  // namespace tesmarind
