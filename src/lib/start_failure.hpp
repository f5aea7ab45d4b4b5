// The process-wide, write-once description of the first failure that kept the
// application window from starting. The first writer wins; later writes are
// ignored. Thread-safe.
#pragma once
#include <mutex>
#include <optional>
#include <string>

namespace tesmarind {

class StartFailure {
 public:
  // True when this call filled the slot.
  bool record(std::string text) {
    std::lock_guard lock(mutex_);
    if (text_) return false;
    text_ = std::move(text);
    return true;
  }
  std::optional<std::string> text() const {
    std::lock_guard lock(mutex_);
    return text_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> text_;
};

// The one slot of this process.
StartFailure& startFailure();

}  // namespace tesmarind
