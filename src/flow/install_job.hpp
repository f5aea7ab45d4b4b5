// One run of the install sequence for one target: feed, version guard,
// download (or the kept one), process checks, the launcher's installer, and
// the check that it registered the offered version. Runs on its own thread
// (started by Engine::startJob); reaches the system only through the ports.
// Its outcome is events and state changes; a superseded or cancelled run ends
// without a word.
#pragma once
#include <cstdint>

#include "flow/engine.hpp"

namespace tesmarind {

void runInstallJob(const Engine& engine, InstallTarget target, std::uint64_t runId, CancelFlag flag);

// 32 MiB on top of the installer's size must be free under the temporary folder.
inline constexpr std::uint64_t freeSpaceMargin = 33554432;

}  // namespace tesmarind
