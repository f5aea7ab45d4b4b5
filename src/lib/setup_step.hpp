// The application's setup step: build the one Engine, register it as the
// program behind the page, and open the window. A window that cannot be opened
// is recorded as the start failure and ends the application with exit code 1;
// the step itself always completes. Main thread, once, before the event loop.
#pragma once
#include <functional>
#include <memory>

#include "flow/engine.hpp"
#include "lib/shell_application.hpp"
#include "lib/start_failure.hpp"

namespace tesmarind {

// Builds the engine with the application's event channel as its event sink.
using EngineMaker = std::function<Engine(std::shared_ptr<EventSink> events)>;

ShellApplication::SetupStep makeSetupStep(EngineMaker makeEngine, StartFailure& failure);

}  // namespace tesmarind
