/*
 * Finds a record of the installed launcher, derives the program path from it and asks the shell to
 * start it, returning early at the first step that fails.
 */
#include "flow/open_launcher.hpp"

#include "flow/discovery.hpp"

namespace tesmarind {

nlohmann::json openLauncherCommand(const Engine& engine) {
  auto record = engine.withState([](EngineState& s) { return s.knownInstall; });
  // Discovery runs after withState has returned, so the state is not held during it.
  if (!record) record = findInstalled(engine);
  if (!record) {
    engine.emit("error", {{"kind", "open"}, {"message", "not installed"}});
    return {{"success", false}};
  }
  if (auto started = engine.core().shell->openLauncher(programFilePath(*record)); !started) {
    engine.emit("error", {{"kind", "open"}, {"message", started.error()}});
    return {{"success", false}};
  }
  return {{"success", true}};
}

}  // namespace tesmarind
