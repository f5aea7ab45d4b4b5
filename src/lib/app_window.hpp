// The window that shows the page. On Windows it is a browser's app window
// (Edge); test builds hand the page's address to the test harness instead.
// The shell calls it from its own threads, never two calls at once.
#pragma once
#include <string>

namespace tesmarind {

class AppWindow {
 public:
  virtual ~AppWindow() = default;
  // Shows the page at this address (which carries a single-use secret);
  // false when no window could be opened, with the reason in `failure`.
  virtual bool open(const std::string& address, std::string& failure) = 0;
  virtual void minimize() = 0;
  // Begins moving the window with the mouse while the primary button is held.
  virtual void startDragging() = 0;
  // The close was allowed: the window goes away.
  virtual void close() = 0;
};

}  // namespace tesmarind
