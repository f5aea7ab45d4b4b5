// The engine's event port on the application: every payload goes to every
// page listening on "installer:event", until the application closes the sink
// as it ends. Jobs and command bodies may outlive the application (they hold
// their own copy of the engine and of this sink); after close() their events
// are dropped instead of reaching a host that is gone. Any thread; close()
// waits for an event being delivered.
#pragma once
#include <mutex>

#include "flow/event_sink.hpp"
#include "lib/page_bridge.hpp"
#include "lib/page_host.hpp"

namespace tesmarind {

class ShellEventSink final : public EventSink {
 public:
  explicit ShellEventSink(PageHost& host) : host_(&host) {}
  void emit(const nlohmann::json& payload) override {
    std::lock_guard lock(mutex_);
    if (host_ != nullptr) host_->publish(eventChannel, payload);
  }
  void close() {
    std::lock_guard lock(mutex_);
    host_ = nullptr;
  }

 private:
  std::mutex mutex_;
  PageHost* host_;
};

}  // namespace tesmarind
