// The window of test builds: instead of opening a browser, it appends what the
// shell asks of its window to a file that the test harness follows, one line
// each: "open <address>", "minimize", "drag", "close". The harness opens the
// address in its own browser. Thread-safe (one lock around the file).
#pragma once
#include <mutex>
#include <string>

#include "lib/app_window.hpp"

namespace tesmarind {

class HarnessWindow final : public AppWindow {
 public:
  explicit HarnessWindow(std::string file) : file_(std::move(file)) {}
  bool open(const std::string& address, std::string& failure) override;
  void minimize() override { append("minimize"); }
  void startDragging() override { append("drag"); }
  void close() override { append("close"); }

 private:
  bool append(const std::string& line);
  std::mutex mutex_;
  std::string file_;
};

}  // namespace tesmarind
