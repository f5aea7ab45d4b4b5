// FolderPicker with a scripted answer; counts the dialogs shown. Thread-safe.
#pragma once
#include <mutex>

#include "flow/folder_picker.hpp"

namespace tesmarind::test {

// Gives the same scripted pick to each call until answer() replaces it, and nothing while no
// answer is set; one mutex guards both pick and counter, so shown() can be read mid-flow.
class FakeFolderPicker final : public FolderPicker {
 public:
  void answer(std::optional<std::string> pick) {
    std::lock_guard lock(mutex_);
    pick_ = std::move(pick);
  }
  int shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
  }
  std::optional<std::string> pickFolder() override {
    std::lock_guard lock(mutex_);
    ++shown_;
    return pick_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> pick_;
  int shown_ = 0;
};

}  // namespace tesmarind::test
