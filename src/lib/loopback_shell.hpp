// The loopback shell: an HTTP and WebSocket server on 127.0.0.1 (an ephemeral
// port) inside the program. It serves the page's embedded files, the script
// interface and nothing else; carries the page's command calls to the backend
// and events to every page that listens; and passes the window's close, minimise
// and drag requests on. Requests pass the ShellGate first.
//
// Threads: one network thread owns every connection; one worker runs what may
// block (close decisions, window calls). start/openWindow/run/requestExit are
// called from the main thread; publish and requestExit from any thread.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>

#include "common/result.hpp"
#include "lib/app_window.hpp"
#include "lib/packed_asset.hpp"
#include "lib/shell_backend.hpp"

namespace tesmarind {

inline constexpr std::string_view eventChannel = "installer:event";

struct ShellConfig {
  std::span<const PackedAsset> assets;
  ShellBackend* backend = nullptr;
  AppWindow* window = nullptr;
  // How long the program waits for a page to reconnect (a reload) before it
  // takes a lost page as a closed window.
  std::chrono::milliseconds reconnectGrace{2000};
};

class LoopbackShell {
 public:
  // Binds 127.0.0.1 on a free port and starts serving; a failure text otherwise.
  static Result<std::unique_ptr<LoopbackShell>, std::string> start(const ShellConfig& config);
  ~LoopbackShell();
  LoopbackShell(const LoopbackShell&) = delete;
  LoopbackShell& operator=(const LoopbackShell&) = delete;

  std::uint16_t port() const;
  // Opens the window on a new single-use address.
  Result<void, std::string> openWindow();
  // Sends an event to every page listening on the channel, in call order.
  void publish(std::string_view channel, nlohmann::json payload);
  // Blocks until an exit is requested; returns its code.
  int run();
  void requestExit(int code);

  struct Impl;

 private:
  explicit LoopbackShell(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

}  // namespace tesmarind
