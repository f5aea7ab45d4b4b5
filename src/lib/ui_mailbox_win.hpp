// Hands work from any thread to the UI thread: messages for the page wait in a
// queue until the UI thread takes them (one posted wake-up per message), and
// window requests are posted to the window. Once the window is gone
// (detach()), everything is dropped. Thread-safe.
#pragma once
#include <windows.h>

#include <deque>
#include <mutex>
#include <string>

#include "lib/page_bridge.hpp"

namespace tesmarind {

class UiMailbox final : public PageOutbox {
 public:
  explicit UiMailbox(UINT wakeMessage) : wakeMessage_(wakeMessage) {}

  void attach(HWND window) {
    std::lock_guard lock(mutex_);
    window_ = window;
  }
  void detach() {
    std::lock_guard lock(mutex_);
    window_ = nullptr;
    queue_.clear();
  }

  void send(std::string message) override {
    std::lock_guard lock(mutex_);
    if (window_ == nullptr) return;
    queue_.push_back(std::move(message));
    PostMessageW(window_, wakeMessage_, 0, 0);
  }

  // The oldest queued message; false when none is left. UI thread.
  bool take(std::string& message) {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return false;
    message = std::move(queue_.front());
    queue_.pop_front();
    return true;
  }

  // Posts a request to the window; false when it is gone.
  bool post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    std::lock_guard lock(mutex_);
    return window_ != nullptr && PostMessageW(window_, message, wParam, lParam);
  }

 private:
  const UINT wakeMessage_;
  std::mutex mutex_;
  HWND window_ = nullptr;
  std::deque<std::string> queue_;
};

}  // namespace tesmarind
