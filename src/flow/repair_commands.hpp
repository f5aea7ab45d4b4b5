// repair and close_launcher: take the parked target (or the installed launcher),
// check its folder, and start a run for it. Run on blocking-pool threads;
// close_launcher blocks for up to the engine's closeWait.
#pragma once
#include <nlohmann/json.hpp>

#include "flow/command_answer.hpp"
#include "flow/engine.hpp"

namespace tesmarind {

// {"success": true} or {"error": "MINECRAFT_OPEN"}; rejected when the run
// cannot be started.
CommandAnswer repairCommand(const Engine& engine);

// {"success": true}, {"error": "MINECRAFT_OPEN"} or {"error": "LAUNCHER_STUCK"};
// rejected when the run cannot be started.
CommandAnswer closeLauncherCommand(const Engine& engine);

}  // namespace tesmarind
