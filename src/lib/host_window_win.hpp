// The application's window: a frameless popup of 800 x 360 logical pixels
// centred on the primary monitor's work area, neither resizable nor
// maximisable, minimisable and closable (taskbar, system menu, keyboard),
// without shadow, with a transparent background, in the taskbar with the title
// "Tesmarind Launcher" and icon 32512, shown and focused at creation. It keeps
// its logical size when the monitor's DPI changes. The web view is not its
// business: what happens to the window is reported through Events.
//
// UI thread only, except post(), which any thread may call while the window
// exists.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "common/result.hpp"

namespace tesmarind {

class HostWindow {
 public:
  struct Events {
    std::function<void()> closeRequested;                    // WM_CLOSE: the close rules decide
    std::function<void(RECT client, double scale)> resized;  // a new size or scale
    std::function<void(bool visible)> visibility;            // minimised or restored
    std::function<void()> moved;
    std::function<void()> focused;                             // the window got the keyboard focus
    std::function<void()> activated;                           // the window became the active one
    std::function<void(UINT_PTR id)> timer;                    // a timer of setTimer() is due
    std::function<void(UINT message, WPARAM, LPARAM)> posted;  // messages from post()
    std::function<void()> destroyed;
  };
  // A message number for post(): WM_APP and above are the host's own.
  static constexpr UINT firstPostedMessage = WM_APP;

  static Result<std::unique_ptr<HostWindow>, std::string> create(Events events);
  ~HostWindow();
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  HWND handle() const { return hwnd_; }
  double scale() const { return dpi_ / 96.0; }
  RECT clientRect() const;

  void minimize();
  // Moves the window with the mouse while the primary button stays down, as a
  // press on a title bar does.
  void startDragging();
  void destroy();
  // Queues a message for the UI thread; false when the window is gone.
  bool post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
  // A timer that reports `id` every `ms` until killTimer(); setting it again restarts it.
  void setTimer(UINT_PTR id, unsigned ms);
  void killTimer(UINT_PTR id);

 private:
  explicit HostWindow(Events events) : events_(std::move(events)) {}
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT handle(UINT msg, WPARAM wParam, LPARAM lParam);
  void makeBackgroundTransparent();

  Events events_;
  HWND hwnd_ = nullptr;
  unsigned dpi_ = 96;
};

}  // namespace tesmarind
