// The engine's event port on the application: every payload goes to every
// page listening on "installer:event". Any thread.
#pragma once
#include "flow/event_sink.hpp"
#include "lib/shell_application.hpp"

namespace tesmarind {

class ShellEventSink final : public EventSink {
 public:
  explicit ShellEventSink(ShellApplication& app) : app_(app) {}
  void emit(const nlohmann::json& payload) override { app_.publish(payload); }

 private:
  ShellApplication& app_;
};

}  // namespace tesmarind
