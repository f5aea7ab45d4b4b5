// The application: application state (the program behind the page, registered
// under the name "engine"), the setup step that runs before the event loop, the
// page's window and the exit code. Built and run on the main thread; publish,
// exit and the state lookup may be called from any thread.
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "common/result.hpp"
#include "lib/page_host.hpp"
#include "lib/shell_backend.hpp"
#include "lib/shell_event_sink.hpp"

namespace tesmarind {

class ShellApplication final : private ShellBackend {
 public:
  using SetupStep = std::function<void(ShellApplication&)>;
  struct Description {
    PageHostMaker makeHost;
    SetupStep setup;
  };

  // A failure text when the application cannot be made.
  static Result<std::unique_ptr<ShellApplication>, std::string> build(Description description);
  // Ends in this order: no event reaches the page any more, the window and
  // its host go, then the engine (whose unfinished bodies end on their own).
  ~ShellApplication() override;

  // Registers the engine; false (and the new one dropped) when one is registered already.
  bool manage(std::shared_ptr<ShellBackend> engine);
  // Opens the page's window (the setup step does this once); a later failure
  // of its web view goes to `failed`.
  Result<void, std::string> createWindow(std::function<void(std::string text)> failed);
  // The engine's event port: events to every page listening on
  // "installer:event" while the application lives, dropped after.
  std::shared_ptr<EventSink> eventSink() const;
  // Ends the event loop with this code (the first request wins).
  void exit(int code);
  // Runs the setup step, then the event loop until exit; returns the exit code.
  int run();

 private:
  ShellApplication() = default;
  void invoke(std::string command, nlohmann::json args, ShellReply reply) override;
  bool closeRequested() override;
  std::shared_ptr<ShellBackend> engine();

  SetupStep setup_;
  std::unique_ptr<PageHost> host_;
  std::shared_ptr<ShellEventSink> events_;
  std::mutex mutex_;
  std::shared_ptr<ShellBackend> engine_;
};

}  // namespace tesmarind
