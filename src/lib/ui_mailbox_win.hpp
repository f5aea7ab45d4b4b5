// Hands work from any thread to the UI thread: messages for the page wait in a
// queue until the UI thread takes them (one posted wake-up per message), and
// window requests are posted to the window. Once the window is gone
// (detach()), everything is dropped.
//
// Messages belong to a document: each document gets an outbox of its own
// (newDocument()), and once a newer document has started, whatever an older
// one's outbox is given, or still has queued, is dropped, so that a late
// answer or event never reaches the next document. Thread-safe.
#pragma once
#include <windows.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "lib/page_bridge.hpp"

namespace tesmarind {

class UiMailbox final : public std::enable_shared_from_this<UiMailbox> {
 public:
  explicit UiMailbox(UINT wakeMessage) : wakeMessage_(wakeMessage) {}

  void attach(HWND window) {
    std::lock_guard lock(mutex_);
    window_ = window;
  }
  void detach() {
    std::lock_guard lock(mutex_);
    window_ = nullptr;
    queue_.clear();
  }

  // A new document (or none yet, while a web view is being made): earlier
  // documents' messages are dropped from now on. The outbox for it.
  std::shared_ptr<PageOutbox> newDocument() {
    std::lock_guard lock(mutex_);
    ++document_;
    queue_.clear();
    return std::make_shared<DocumentOutbox>(weak_from_this(), document_);
  }

  // The oldest queued message of the current document; false when none is
  // left. UI thread.
  bool take(std::string& message) {
    std::lock_guard lock(mutex_);
    while (!queue_.empty()) {
      auto [document, text] = std::move(queue_.front());
      queue_.pop_front();
      if (document != document_) continue;
      message = std::move(text);
      return true;
    }
    return false;
  }

  // Posts a request to the window; false when it is gone.
  bool post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    std::lock_guard lock(mutex_);
    return window_ != nullptr && PostMessageW(window_, message, wParam, lParam);
  }

 private:
  class DocumentOutbox final : public PageOutbox {
   public:
    DocumentOutbox(std::weak_ptr<UiMailbox> mailbox, std::uint64_t document)
        : mailbox_(std::move(mailbox)), document_(document) {}
    void send(std::string message) override {
      if (auto mailbox = mailbox_.lock()) mailbox->send(document_, std::move(message));
    }

   private:
    std::weak_ptr<UiMailbox> mailbox_;
    const std::uint64_t document_;
  };

  void send(std::uint64_t document, std::string message) {
    std::lock_guard lock(mutex_);
    if (window_ == nullptr || document != document_) return;
    queue_.emplace_back(document, std::move(message));
    PostMessageW(window_, wakeMessage_, 0, 0);
  }

  const UINT wakeMessage_;
  std::mutex mutex_;
  HWND window_ = nullptr;
  std::uint64_t document_ = 0;
  std::deque<std::pair<std::uint64_t, std::string>> queue_;
};

}  // namespace tesmarind
