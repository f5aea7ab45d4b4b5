// What the application needs of the window that shows the page: open it, send
// the page events, end the event loop. On Windows it is the frameless window
// with its web view (web_view_host_win.hpp); tests give a fake.
//
// Threads: open() and run() on the UI thread; publish() and requestExit() from
// any thread.
#pragma once
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "lib/shell_backend.hpp"

namespace tesmarind {

class PageHost {
 public:
  virtual ~PageHost() = default;
  // Creates the window and starts bringing its web view up with the page. A
  // failure text when the window cannot be made; a failure later (the web view
  // cannot come up, or its browser fails twice) goes to `failed`, on the UI
  // thread, after which the host has no page.
  virtual Result<void, std::string> open(std::function<void(std::string text)> failed) = 0;
  // An event for every page listener of the channel.
  virtual void publish(std::string_view channel, const nlohmann::json& payload) = 0;
  // Ends the event loop with this code; the first request wins.
  virtual void requestExit(int code) = 0;
  // Runs the event loop until an exit is requested or the window is closed
  // (code 0); returns the code.
  virtual int run() = 0;
};

// Makes the host for the program behind the page, which the host keeps a
// reference to for commands and close decisions.
using PageHostMaker = std::function<std::unique_ptr<PageHost>(ShellBackend& backend)>;

}  // namespace tesmarind
