// The native side of the page's nine commands. invoke() may be called from any
// thread; immediate commands (retry, cancel, open_license, open_launcher)
// answer on the calling thread, the others on a thread of the blocking pool.
// The reply is called exactly once, from whichever thread answers.
#pragma once
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "common/result.hpp"
#include "flow/command_answer.hpp"
#include "flow/engine.hpp"
#include "flow/window_close.hpp"
#include "lib/blocking_pool.hpp"

namespace tesmarind {

// The command's JSON answer, or the text the call is rejected with.
using CommandReply = std::function<void(Result<nlohmann::json, std::string>)>;

class CommandBridge {
 public:
  CommandBridge(Engine engine, std::shared_ptr<BlockingPool> pool);

  // Command names match exactly (case included); any other name is rejected
  // with "command <name> not found".
  void invoke(std::string name, nlohmann::json args, CommandReply reply);

  // The window-close hook: Refuse keeps the window open.
  CloseDecision shutdownOnClose();

 private:
  void runBlocking(std::function<CommandAnswer(const Engine&)> body, CommandReply reply);

  Engine engine_;
  std::shared_ptr<BlockingPool> pool_;
};

}  // namespace tesmarind
