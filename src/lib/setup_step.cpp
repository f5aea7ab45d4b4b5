#include "lib/setup_step.hpp"

#include "common/startup_trace.hpp"
#include "lib/engine_backend.hpp"

namespace tesmarind {

ShellApplication::SetupStep makeSetupStep(EngineMaker makeEngine, StartFailure& failure) {
  return [makeEngine = std::move(makeEngine), &failure](ShellApplication& app) {
    TESMARIND_TRACE("setup step");
    Engine engine = makeEngine(app.eventSink());
    TESMARIND_TRACE("engine built");
    // A second registration is refused and the new engine dropped with it.
    (void)app.manage(std::make_shared<EngineBackend>(std::move(engine), std::make_shared<BlockingPool>()));
    auto fail = [&app, &failure](std::string text) {
      failure.record(std::move(text));
      app.exit(1);
    };
    if (auto opened = app.createWindow(fail); !opened) fail(opened.error());
  };
}

}  // namespace tesmarind
