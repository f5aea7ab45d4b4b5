// Scriptable ProcessList: a fixed list, or a function called for each snapshot
// (to make processes appear or vanish over time). Counts snapshots. Thread-safe.
#pragma once
#include <functional>
#include <mutex>
#include <vector>

#include "procs/process_list.hpp"

namespace tesmarind::test {

class FakeProcessList final : public ProcessList {
 public:
  using Script = std::function<std::vector<ProcessEntry>()>;

  void set(std::vector<ProcessEntry> processes) {
    std::lock_guard lock(mutex_);
    processes_ = std::move(processes);
    script_ = nullptr;
  }
  void setScript(Script script) {
    std::lock_guard lock(mutex_);
    script_ = std::move(script);
  }
  int snapshots() const {
    std::lock_guard lock(mutex_);
    return snapshots_;
  }

  std::vector<ProcessEntry> listProcesses() const override {
    Script script;
    {
      std::lock_guard lock(mutex_);
      ++snapshots_;
      if (!script_) return processes_;
      script = script_;
    }
    return script();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<ProcessEntry> processes_;
  Script script_;
  mutable int snapshots_ = 0;
};

}  // namespace tesmarind::test
