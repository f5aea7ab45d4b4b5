// The program's end of the page's script interface: web messages from the
// page's own origin are decoded (shell_protocol.hpp) and routed to the program
// behind the page (commands, close decisions), to the window (minimise, close,
// drag) and to the event listeners; answers and events go back through the
// outbox. Messages from any other origin are ignored without an answer.
//
// Threads: receive(), documentReset() and requestClose() come from the UI
// thread; publish() from any thread; commands answer from whichever thread the
// program answers on. A close decision (which may wait seconds for running
// work) runs on a thread of the bridge's own, one at a time, joined when the
// bridge goes.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "lib/shell_backend.hpp"
#include "lib/shell_protocol.hpp"

namespace tesmarind {

inline constexpr std::string_view eventChannel = "installer:event";

// What the bridge asks of the window. Any thread.
class PageWindow {
 public:
  virtual ~PageWindow() = default;
  virtual void minimize() = 0;
  virtual void startDragging() = 0;
  // The close was allowed: the window goes away and the program ends.
  virtual void close() = 0;
};

// Messages to the page (JSON text). Any thread; dropped when no page is there.
class PageOutbox {
 public:
  virtual ~PageOutbox() = default;
  virtual void send(std::string message) = 0;
};

class PageBridge {
 public:
  PageBridge(ShellBackend& backend, PageWindow& window, std::shared_ptr<PageOutbox> outbox);
  ~PageBridge();
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

  // A web message's text from the document at `source`. Throws nothing.
  void receive(std::string_view source, std::string_view text) noexcept;
  // An event to every listener of the channel.
  void publish(std::string_view channel, const nlohmann::json& payload);
  // A new document (or a new web view): the old one's listeners are gone.
  void documentReset();
  // The window was asked to close from outside the page (system menu, taskbar,
  // keyboard, or the page's own window.close()).
  void requestClose();

 private:
  void route(PageMessage message);
  void startClose(std::optional<std::uint64_t> replyId);
  void reply(std::uint64_t id, const Result<nlohmann::json, std::string>& outcome);

  ShellBackend& backend_;
  PageWindow& window_;
  std::shared_ptr<PageOutbox> outbox_;
  std::mutex mutex_;
  std::map<std::string, std::set<std::uint64_t>, std::less<>> listeners_;
  std::uint64_t nextListener_ = 1;
  std::atomic<bool> closing_{false};
  std::jthread closeThread_;
};

}  // namespace tesmarind
