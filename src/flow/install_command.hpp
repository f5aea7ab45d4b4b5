// The install command: checks the chosen folder, refuses while Minecraft runs,
// and starts a run for a fresh install. Runs on a blocking-pool thread.
#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "flow/command_answer.hpp"
#include "flow/engine.hpp"
#include "flow/install_opts.hpp"

namespace tesmarind {

// {"success": true}, or {"error": "MINECRAFT_OPEN"} with the target parked.
// A folder the rules refuse is an "error" event, and the answer is success.
// Rejected when the run cannot be started.
CommandAnswer installCommand(const Engine& engine, const InstallOpts& opts);

}  // namespace tesmarind
