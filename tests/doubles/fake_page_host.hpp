// Test double of PageHost with the real bridge inside: a test plays the page by
// handing it web messages (page()) and reads what the program sent back
// (messages(), waitForMessage()). Window requests are recorded; an allowed
// close ends run() with 0 as the real window does. Thread-safe.
#pragma once
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lib/page_bridge.hpp"
#include "lib/page_host.hpp"
#include "lib/page_origin.hpp"

namespace tesmarind::test {

class FakePageHost final : public PageHost, private PageWindow {
 public:
  explicit FakePageHost(ShellBackend& backend)
      : outbox_(std::make_shared<Outbox>(*this)),
        bridge_(std::make_unique<PageBridge>(backend, static_cast<PageWindow&>(*this), outbox_)) {}
  ~FakePageHost() override { bridge_.reset(); }

  // open() fails with this text.
  void failOpen(std::string text) {
    std::lock_guard lock(mutex_);
    openFailure_ = std::move(text);
  }

  Result<void, std::string> open(std::function<void(std::string)> failed) override {
    std::lock_guard lock(mutex_);
    if (!openFailure_.empty()) return std::unexpected(openFailure_);
    failed_ = std::move(failed);
    opened_ = true;
    changed_.notify_all();
    return {};
  }
  void publish(std::string_view channel, const nlohmann::json& payload) override { bridge_->publish(channel, payload); }
  void requestExit(int code) override {
    std::lock_guard lock(mutex_);
    if (exitCode_ < 0) exitCode_ = code;
    changed_.notify_all();
  }
  // Until an exit is requested (at most 30 s: a hung test fails instead).
  int run() override {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::seconds(30), [&] { return exitCode_ >= 0; })) return -99;
    return exitCode_;
  }

  // The page posts `text` from a document of the page's origin (or `source`).
  void page(const nlohmann::json& message, std::string source = pageAddress()) {
    bridge_->receive(source, message.dump());
  }
  void pageText(std::string_view text, std::string source = pageAddress()) { bridge_->receive(source, text); }
  // The web view failed after the window opened.
  void failLater(std::string text) {
    std::function<void(std::string)> failed;
    {
      std::lock_guard lock(mutex_);
      failed = failed_;
    }
    if (failed) failed(std::move(text));
  }

  bool opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }
  std::vector<nlohmann::json> messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  std::vector<std::string> actions() const {
    std::lock_guard lock(mutex_);
    return actions_;
  }
  // Bounded wait for a message to the page that has this id (or, with
  // `channel`, for the n-th event of it).
  std::optional<nlohmann::json> waitForReply(std::uint64_t id,
                                             std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return waitFor([id](const nlohmann::json& m) { return m.contains("id") && m["id"] == id; }, limit);
  }
  std::optional<nlohmann::json> waitForEvent(std::string_view channel,
                                             std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return waitFor([channel](const nlohmann::json& m) { return m.contains("channel") && m["channel"] == channel; },
                   limit);
  }

 private:
  struct Outbox final : PageOutbox {
    explicit Outbox(FakePageHost& owner) : host(owner) {}
    void send(std::string message) override {
      std::lock_guard lock(host.mutex_);
      host.messages_.push_back(nlohmann::json::parse(message));
      host.changed_.notify_all();
    }
    FakePageHost& host;
  };

  template <typename Match>
  std::optional<nlohmann::json> waitFor(Match match, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    std::optional<nlohmann::json> found;
    changed_.wait_for(lock, limit, [&] {
      for (const auto& m : messages_)
        if (match(m)) {
          found = m;
          return true;
        }
      return false;
    });
    return found;
  }

  void record(std::string action) {
    std::lock_guard lock(mutex_);
    actions_.push_back(std::move(action));
    changed_.notify_all();
  }
  void minimize() override { record("minimize"); }
  void startDragging() override { record("drag"); }
  void close() override {
    record("close");
    requestExit(0);
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string openFailure_;
  std::function<void(std::string)> failed_;
  bool opened_ = false;
  int exitCode_ = -1;
  std::vector<nlohmann::json> messages_;
  std::vector<std::string> actions_;
  std::shared_ptr<Outbox> outbox_;
  std::unique_ptr<PageBridge> bridge_;
};

}  // namespace tesmarind::test
