// What the install-sequence tests download and expect to hear: an installer's
// bytes and the progress event for a point of its download. Test-only.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "flow/event_sink.hpp"

namespace tesmarind::test {

// 200,000 bytes: several chunks of the body pump.
inline std::string installerBytes() {
  std::string bytes(200000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 3);
  return bytes;
}

inline nlohmann::json progress(std::uint64_t transferred, std::uint64_t total) {
  return eventPayload("progress", {{"percent", transferred == total ? 100.0 : 0.0},
                                   {"transferred", transferred},
                                   {"total", total},
                                   {"bytesPerSecond", 0.0}});
}

}  // namespace tesmarind::test
