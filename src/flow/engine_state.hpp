// The engine's mutable bookkeeping. Guarded as a whole by the one lock of the
// Engine (engine.hpp); never touched without it.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "flow/install_target.hpp"
#include "procs/installed_record.hpp"
#include "verify/locked_file.hpp"

namespace tesmarind {

// A run's stop flag. Set by a newer run or a cancel, read without the lock by
// the run that owns it; it only ever goes from clear to set.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

inline CancelFlag newCancelFlag() { return std::make_shared<std::atomic<bool>>(false); }

// The last installer that was downloaded and verified, kept for a retry of the
// same version. The open file keeps the bytes from changing until it has run;
// the run that uses it shares the handle.
struct VerifiedDownload {
  std::string version;
  std::string workFolder;
  std::shared_ptr<const LockedFile> file;
  std::array<std::uint8_t, 64> sha512{};
};

struct EngineState {
  std::optional<InstalledRecord> knownInstall;
  std::optional<VerifiedDownload> verifiedDownload;
  std::optional<std::string> launcherToReopen;
  std::optional<InstallTarget> parkedTarget;
  CancelFlag cancelFlag = newCancelFlag();
  std::uint64_t runId = 0;
  bool installerRunning = false;
  // The run whose installer set `installerRunning`; only that run clears it.
  std::uint64_t installerRunId = 0;
  // The window was allowed to close: no run starts any more.
  bool closed = false;
};

}  // namespace tesmarind
