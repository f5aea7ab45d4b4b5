#include "flow/engine.hpp"

#include "flow/install_job.hpp"

namespace tesmarind {

Engine::Engine(EngineCore core)
    : core_(std::make_shared<const EngineCore>(std::move(core))), shared_(std::make_shared<Shared>()) {}

void Engine::emit(std::string_view name, nlohmann::json data) const {
  core_->events->emit(eventPayload(name, std::move(data)));
}

bool Engine::emitForRun(std::uint64_t runId, std::string_view name, nlohmann::json data) const {
  const auto current = withState([](EngineState& s) { return s.runId; });
  // Sent after the lock is released: a run superseded in between may still
  // deliver this one event, which the page tolerates.
  if (current != runId) return false;
  emit(name, std::move(data));
  return true;
}

void Engine::failRun(std::uint64_t runId, std::string_view kind, std::string message) const {
  if (!emitForRun(runId, "error", {{"kind", kind}, {"message", std::move(message)}})) return;
  auto program = withState([](EngineState& s) { return std::exchange(s.launcherToReopen, std::nullopt); });
  // The user gets back the launcher that was closed for this run; a failure to
  // start it has nowhere to go, since the error screen is already showing.
  if (program && core_->files->isFile(*program)) (void)core_->shell->openLauncher(*program);
}

namespace {

// Counts a job as running from before it is handed over until the last copy
// of its body is gone, whether it ran, ended early or was never started.
class RunningJobGuard {
 public:
  explicit RunningJobGuard(std::atomic<std::uint64_t>& counter) : counter_(counter) { ++counter_; }
  ~RunningJobGuard() { --counter_; }
  RunningJobGuard(const RunningJobGuard&) = delete;
  RunningJobGuard& operator=(const RunningJobGuard&) = delete;

 private:
  std::atomic<std::uint64_t>& counter_;
};

}  // namespace

bool Engine::startJob(InstallTarget target) const {
  auto [runId, flag] = withState([](EngineState& s) {
    if (s.closed) return std::pair{s.runId, CancelFlag{}};
    s.cancelFlag->store(true);
    ++s.runId;
    s.cancelFlag = newCancelFlag();
    return std::pair{s.runId, s.cancelFlag};
  });
  // A command that was on its way when the window closed starts nothing.
  if (!flag) return true;
  // Kept to be parked if no thread can be had for the job.
  InstallTarget kept = target;
  // The guard keeps the shared parts alive through its own copy of them.
  auto guard = std::make_shared<RunningJobGuard>(shared_->runningJobs);
  const bool started = core_->jobs->spawn(
      [engine = *this, target = std::move(target), runId = runId, flag = flag, guard = std::move(guard)]() mutable {
        runInstallJob(engine, std::move(target), runId, flag);
        // Releases what the job held before the count drops, so that a window
        // close that waited for it finds the download's handle closed.
        target = InstallTarget{};
        flag.reset();
        guard.reset();
      });
  if (started) return true;
  // The refused job (and its guard) is gone already. The run ends before it
  // began, and its target waits for the user to try again.
  withState([&](EngineState& s) {
    flag->store(true);
    if (s.runId != runId) return;  // a newer run has its own target
    ++s.runId;
    s.parkedTarget = std::move(kept);
  });
  return false;
}

namespace {

// Stops the current run under the lock, unless its installer runs (the
// launcher's installer cannot be stopped half-way); whether it did.
bool stopCurrentRun(EngineState& s) {
  if (s.installerRunning) return false;
  s.cancelFlag->store(true);
  ++s.runId;
  s.parkedTarget.reset();
  return true;
}

}  // namespace

void Engine::cancelRun() const { withState(stopCurrentRun); }

bool Engine::allowClose() const {
  return withState([](EngineState& s) {
    if (!stopCurrentRun(s)) return false;
    s.closed = true;  // from here on no run starts, and none starts its installer
    return true;
  });
}

}  // namespace tesmarind
