// The installation engine: a cheap-to-copy handle of three shared parts (the
// immutable EngineCore, the EngineState behind one lock, and the count of
// running jobs). Every copy refers to the same parts; each command in flight
// and each job holds its own copy. All members may be called from any thread.
// The lock is held only for short reads and writes of the state, never across
// a port call, a transfer or a program run.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string_view>
#include <type_traits>

#include "flow/engine_core.hpp"
#include "flow/engine_state.hpp"
#include "flow/install_target.hpp"

namespace tesmarind {

class Engine {
 public:
  explicit Engine(EngineCore core);

  const EngineCore& core() const { return *core_; }

  // Runs `f(EngineState&)` under the lock and returns its result. `f` must be a
  // short read or write: no port calls, no waiting.
  template <class F>
  auto withState(F&& f) const -> std::invoke_result_t<F, EngineState&> {
    std::lock_guard lock(shared_->mutex);
    return std::forward<F>(f)(shared_->state);
  }

  std::uint64_t runningJobs() const { return shared_->runningJobs.load(); }

  // An event not tied to a run (a command's own failure).
  void emit(std::string_view name, nlohmann::json data) const;
  // Sends the event only while `runId` is the current run; whether it was sent.
  bool emitForRun(std::uint64_t runId, std::string_view name, nlohmann::json data) const;
  // The error exit of a run: the "error" event if the run is current, and then
  // the launcher that close_launcher closed is reopened (once).
  void failRun(std::uint64_t runId, std::string_view kind, std::string message) const;
  // Ends the current run and starts a new InstallJob for `target`; false when
  // no thread could be had for it (the target is then parked). A closed
  // engine starts nothing on purpose and answers true.
  bool startJob(InstallTarget target) const;
  // The cancel command: stops the current run unless its installer is running.
  void cancelRun() const;
  // The window's close decision in one step under the lock: refused while the
  // launcher's installer runs; otherwise the engine is closed and the current
  // run cancelled at once, so no run can start its installer in between.
  bool allowClose() const;

 private:
  struct Shared {
    std::mutex mutex;
    EngineState state;
    std::atomic<std::uint64_t> runningJobs{0};
  };
  std::shared_ptr<const EngineCore> core_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace tesmarind
