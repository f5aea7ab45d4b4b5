// What the page's window needs from the program behind the page: a command
// run by name with its JSON arguments and answered later, and a decision on a
// request to close the window. The engine's command bridge is adapted to this;
// tests give a scripted one. Called from the host's threads (the UI thread, the close decision).
#pragma once
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "common/result.hpp"

namespace tesmarind {

// Called exactly once, from any thread: the command's JSON result, or the text
// with which the page's call is rejected.
using ShellReply = std::function<void(Result<nlohmann::json, std::string>)>;

class ShellBackend {
 public:
  virtual ~ShellBackend() = default;
  virtual void invoke(std::string command, nlohmann::json args, ShellReply reply) = 0;
  // True when the window may close (the program then ends); false keeps it.
  // May block for a few seconds while running work winds down.
  virtual bool closeRequested() = 0;
};

}  // namespace tesmarind
