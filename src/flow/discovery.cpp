/*
 * Searches without holding the lock, then overwrites the cached record, even with nothing.
 */
#include "flow/discovery.hpp"

namespace tesmarind {

std::optional<InstalledRecord> findInstalled(const Engine& engine) {
  auto found = findInstalledRecord(*engine.core().registry, *engine.core().files);
  engine.withState([&](EngineState& s) { s.knownInstall = found; });
  return found;
}

}  // namespace tesmarind
