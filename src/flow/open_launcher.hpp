// The open_launcher command. Runs at once on the thread that received it.
#pragma once
#include <nlohmann/json.hpp>

#include "flow/engine.hpp"

namespace tesmarind {

// Starts the installed launcher (the cached record, else a new discovery);
// {"success": false} with an "open" error event when there is none or it
// cannot be started.
nlohmann::json openLauncherCommand(const Engine& engine);

}  // namespace tesmarind
