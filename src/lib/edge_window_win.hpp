// The page's window on Windows: an Edge app window (no tabs, no address bar) of
// 800x360 logical pixels centred on the primary monitor, with the page's own
// profile folder under %LOCALAPPDATA% and the page's browser arguments. The
// window belongs to Edge's process; this class finds it by its title and
// program to minimise it, move it with the mouse, close it and own the folder
// dialog. Thread-safe (the handle is found once and kept).
#pragma once
#include <windows.h>

#include <atomic>
#include <optional>
#include <string>

#include "lib/app_window.hpp"

namespace tesmarind {

// msedge.exe as registered under App Paths (the machine's, then the user's).
std::optional<std::string> findEdge();

class EdgeWindow final : public AppWindow {
 public:
  bool open(const std::string& address, std::string& failure) override;
  void minimize() override;
  void startDragging() override;
  void close() override;
  // The app window once it has appeared; null before (or after it closed).
  HWND handle();

 private:
  std::atomic<HWND> window_{nullptr};
};

}  // namespace tesmarind
