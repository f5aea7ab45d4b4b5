// The window's close request. Runs on the window's thread and may block it for
// up to 3 seconds while running jobs end.
#pragma once
#include "flow/engine.hpp"

namespace tesmarind {

enum class CloseDecision { Proceed, Refuse };

// Refuses while the launcher's installer runs; otherwise, in the same step,
// closes the engine (no run starts, none starts its installer) and cancels the
// run, then waits up to 3 s (50 ms steps) for running jobs, drops the kept
// download and lets the close go on.
CloseDecision shutdownOnClose(const Engine& engine);

}  // namespace tesmarind
