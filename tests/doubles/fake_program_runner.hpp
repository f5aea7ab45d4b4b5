// Scriptable ProgramRunner: records every call and answers with a fixed outcome
// or with what a handler returns (the handler may block, write a fake registry,
// ...). The handler runs outside the fake's lock. Thread-safe.
#pragma once
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "procs/program_runner.hpp"

namespace tesmarind::test {

struct RunCall {
  std::string program;
  std::string arguments;
  bool elevate = false;
  bool operator==(const RunCall&) const = default;
};

class FakeProgramRunner final : public ProgramRunner {
 public:
  using Handler = std::function<RunOutcome(const RunCall&)>;

  void setOutcome(RunOutcome outcome) {
    std::lock_guard lock(mutex_);
    outcome_ = outcome;
    handler_ = nullptr;
  }
  void setHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
  }
  std::vector<RunCall> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  RunOutcome runAndWait(std::string_view program, std::string_view arguments, bool elevate) const override {
    RunCall call{std::string(program), std::string(arguments), elevate};
    Handler handler;
    RunOutcome outcome;
    {
      std::lock_guard lock(mutex_);
      calls_.push_back(call);
      handler = handler_;
      outcome = outcome_;
    }
    return handler ? handler(call) : outcome;
  }

 private:
  mutable std::mutex mutex_;
  RunOutcome outcome_{RunOutcome::Exited{0}};
  Handler handler_;
  mutable std::vector<RunCall> calls_;
};

}  // namespace tesmarind::test
