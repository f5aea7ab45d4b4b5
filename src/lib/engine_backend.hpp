// The engine as the shell's program behind the page: commands go to the
// command bridge, and a request to close the window goes through the engine's
// close rule. Any thread, as the shell calls it.
#pragma once
#include <memory>

#include "lib/command_bridge.hpp"
#include "lib/shell_backend.hpp"

namespace tesmarind {

class EngineBackend final : public ShellBackend {
 public:
  EngineBackend(Engine engine, std::shared_ptr<BlockingPool> pool) : bridge_(std::move(engine), std::move(pool)) {}

  void invoke(std::string command, nlohmann::json args, ShellReply reply) override {
    bridge_.invoke(std::move(command), std::move(args), std::move(reply));
  }
  bool closeRequested() override { return bridge_.shutdownOnClose() == CloseDecision::Proceed; }

 private:
  CommandBridge bridge_;
};

}  // namespace tesmarind
