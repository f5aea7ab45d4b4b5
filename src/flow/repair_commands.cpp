#include "flow/repair_commands.hpp"

#include "flow/discovery.hpp"
#include "flow/target_taking.hpp"
#include "procs/folder_rules.hpp"

namespace tesmarind {
namespace {

using namespace std::chrono_literals;

constexpr auto closePoll = 250ms;

const nlohmann::json success{{"success", true}};
const nlohmann::json minecraftOpen{{"error", "MINECRAFT_OPEN"}};
const nlohmann::json launcherStuck{{"error", "LAUNCHER_STUCK"}};

// The launcher program to ask to close for this target, if it can be known.
std::optional<std::string> launcherProgramFor(const Engine& engine, const InstallTarget& target) {
  if (const auto* repair = std::get_if<RepairInstall>(&target)) return programFilePath(repair->record);
  const auto record = findInstalled(engine);
  if (!record || checkRegisteredFolder(record->folder, engine.core().roamingAppData, *engine.core().files))
    return std::nullopt;
  return programFilePath(*record);
}

// Polls fresh snapshots (the first at once) until no launcher process is left
// or the deadline has passed; whether it went.
bool waitForLauncherToExit(const Engine& engine) {
  const auto& core = engine.core();
  const auto deadline = core.clock->now() + core.closeWait;
  for (;;) {
    if (!isLauncherRunning(core.processes->listProcesses())) return true;
    if (core.clock->now() >= deadline) return false;
    core.clock->sleepFor(closePoll);
  }
}

}  // namespace

CommandAnswer repairCommand(const Engine& engine) {
  auto target = takeTarget(engine);
  if (!target) {
    engine.emit("error", {{"kind", "missing"}, {"message", "no installation to repair"}});
    return success;
  }
  if (!checkTargetFolder(engine, *target)) return success;
  if (isMinecraftRunning(engine.core().processes->listProcesses(), engine.core().roamingAppData)) {
    parkTarget(engine, std::move(*target));
    return minecraftOpen;
  }
  if (!engine.startJob(std::move(*target))) return noThreadForRun();
  return success;
}

CommandAnswer closeLauncherCommand(const Engine& engine) {
  const auto& core = engine.core();
  auto target = takeTarget(engine);
  if (!target) return launcherStuck;
  if (!checkTargetFolder(engine, *target)) return success;

  const auto processes = core.processes->listProcesses();
  if (isMinecraftRunning(processes, core.roamingAppData)) {
    parkTarget(engine, std::move(*target));
    return minecraftOpen;
  }
  if (core.shell->otherInstallerOpen()) {
    parkTarget(engine, std::move(*target));
    engine.emit("error", {{"kind", "other-installer"}, {"message", "another Tesmarind Launcher installer is open"}});
    return success;
  }
  if (!isLauncherRunning(processes)) {
    if (!engine.startJob(std::move(*target))) return noThreadForRun();
    return success;
  }

  // Only the registered launcher is asked to close; a launcher of the same
  // name from another folder is not ours to stop.
  const auto program = launcherProgramFor(engine, *target);
  if (!program || !findRegisteredLauncher(processes, *program, *core.files) ||
      !core.shell->startCloseForRepair(*program) || !waitForLauncherToExit(engine)) {
    parkTarget(engine, std::move(*target));
    return launcherStuck;
  }
  engine.withState([&](EngineState& s) { s.launcherToReopen = *program; });
  if (!engine.startJob(std::move(*target))) return noThreadForRun();
  return success;
}

}  // namespace tesmarind
