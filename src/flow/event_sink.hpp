// Port: the page's event channel "installer:event". Every event is one JSON
// object {"event": name, "data": value-or-null}. Delivery failures are the
// implementation's to swallow: the engine never repeats an event.
// Implementations must accept calls from any thread at the same time.
#pragma once
#include <nlohmann/json.hpp>
#include <string_view>

namespace tesmarind {

class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(const nlohmann::json& payload) = 0;
};

// The payload object of one event.
inline nlohmann::json eventPayload(std::string_view name, nlohmann::json data) {
  return nlohmann::json{{"event", name}, {"data", std::move(data)}};
}

}  // namespace tesmarind
