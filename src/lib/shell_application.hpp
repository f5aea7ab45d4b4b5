// The application as the loopback shell runs it: the page server, application
// state (the program behind the page, registered under the name "engine"),
// the setup step that runs before the event loop, the window, and the exit
// code. Built and run on the main thread; publish, exit and the state lookup
// may be called from any thread.
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <span>
#include <string>

#include "common/result.hpp"
#include "lib/app_window.hpp"
#include "lib/loopback_shell.hpp"
#include "lib/packed_asset.hpp"
#include "lib/shell_backend.hpp"

namespace tesmarind {

class ShellApplication final : private ShellBackend {
 public:
  using SetupStep = std::function<void(ShellApplication&)>;
  struct Description {
    std::span<const PackedAsset> assets;
    std::unique_ptr<AppWindow> window;
    SetupStep setup;
  };

  // Starts the page server; a failure text when it cannot listen.
  static Result<std::unique_ptr<ShellApplication>, std::string> build(Description description);

  // Registers the engine; false (and the new one dropped) when one is registered already.
  bool manage(std::shared_ptr<ShellBackend> engine);
  // Opens the page's window (the setup step does this once).
  Result<void, std::string> createWindow();
  // Sends an event payload to every page listening on "installer:event".
  void publish(nlohmann::json payload);
  // Ends the event loop with this code (the first request wins).
  void exit(int code);
  // Runs the setup step, then the event loop until exit; returns the exit code.
  int run();

 private:
  ShellApplication() = default;
  void invoke(std::string command, nlohmann::json args, ShellReply reply) override;
  bool closeRequested() override;
  std::shared_ptr<ShellBackend> engine();

  std::unique_ptr<AppWindow> window_;
  SetupStep setup_;
  std::unique_ptr<LoopbackShell> shell_;
  std::mutex mutex_;
  std::shared_ptr<ShellBackend> engine_;
};

}  // namespace tesmarind
