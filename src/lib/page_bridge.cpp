#include "lib/page_bridge.hpp"

#include <system_error>
#include <variant>

#include "lib/page_origin.hpp"
#include "lib/shell_protocol.hpp"

namespace tesmarind {

using nlohmann::json;

PageBridge::PageBridge(ShellBackend& backend, PageWindow& window, std::shared_ptr<PageOutbox> outbox)
    : backend_(backend), window_(window), outbox_(std::move(outbox)) {}

PageBridge::~PageBridge() = default;  // joins a running close decision

void PageBridge::reply(std::uint64_t id, const Result<json, std::string>& outcome) {
  outbox_->send(replyMessage(id, outcome));
}

void PageBridge::receive(std::string_view source, std::string_view text) noexcept {
  if (!isOnOrigin(source, pageOrigin)) return;
  // Called from the web view's event: nothing may leave it, an allocation
  // failure on a large message included. A call whose id was read is still
  // answered, so the page's promise settles.
  std::optional<std::uint64_t> id;
  try {
    auto message = parsePageMessage(text);
    if (!message) {
      id = message.error().id;
      if (id) reply(*id, std::unexpected(std::move(message.error().text)));
      return;
    }
    id = std::visit([](const auto& call) { return call.id; }, *message);
    route(std::move(*message));
  } catch (...) {
    if (!id) return;
    try {
      reply(*id, std::unexpected(std::string("the program could not take the call")));
    } catch (...) {
      // Nothing left to answer with; the page's call stays open.
    }
  }
}

void PageBridge::route(PageMessage message) {
  std::visit(
      [this](auto& call) {
        using Call = std::decay_t<decltype(call)>;
        if constexpr (std::is_same_v<Call, InvokeCall>) {
          // The outbox outlives the bridge's owner, so a late answer has somewhere to go.
          backend_.invoke(std::move(call.command), std::move(call.args),
                          [outbox = outbox_, id = call.id](Result<json, std::string> outcome) {
                            outbox->send(replyMessage(id, outcome));
                          });
        } else if constexpr (std::is_same_v<Call, ListenCall>) {
          std::uint64_t listener = 0;
          {
            std::lock_guard lock(mutex_);
            listener = nextListener_++;
            listeners_[call.channel].insert(listener);
          }
          reply(call.id, json(listener));
        } else if constexpr (std::is_same_v<Call, UnlistenCall>) {
          {
            std::lock_guard lock(mutex_);
            if (auto it = listeners_.find(call.channel); it != listeners_.end()) it->second.erase(call.listener);
          }
          reply(call.id, json(nullptr));
        } else {
          switch (call.action) {
            case WindowAction::Minimize:
              window_.minimize();
              reply(call.id, json(nullptr));
              break;
            case WindowAction::StartDragging:
              window_.startDragging();
              reply(call.id, json(nullptr));
              break;
            case WindowAction::Close:
              startClose(call.id);
              break;
          }
        }
      },
      message);
}

void PageBridge::publish(std::string_view channel, const json& payload) {
  {
    std::lock_guard lock(mutex_);
    const auto it = listeners_.find(channel);
    if (it == listeners_.end() || it->second.empty()) return;
  }
  outbox_->send(eventMessage(channel, payload));
}

void PageBridge::documentReset() {
  std::lock_guard lock(mutex_);
  listeners_.clear();
}

void PageBridge::requestClose() { startClose(std::nullopt); }

void PageBridge::startClose(std::optional<std::uint64_t> replyId) {
  // One decision at a time: a second request while one runs is answered "not
  // closed"; the running one closes the window if it may.
  if (closing_.exchange(true)) {
    if (replyId) reply(*replyId, json{{"closed", false}});
    return;
  }
  if (closeThread_.joinable()) closeThread_.join();  // the previous decision has ended
  try {
    closeThread_ = std::jthread([this, replyId] {
      const bool closed = backend_.closeRequested();
      // Decided: a close asked for from now on gets a decision of its own.
      closing_ = false;
      if (closed) window_.close();
      if (replyId) reply(*replyId, json{{"closed", closed}});
    });
  } catch (const std::system_error&) {
    // No thread for the decision: the window stays, as after a refusal.
    closing_ = false;
    if (replyId) reply(*replyId, json{{"closed", false}});
  }
}

}  // namespace tesmarind
