// Text seen as the bytes it holds.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

namespace tesmarind::test {

inline std::span<const std::uint8_t> bytesOf(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace tesmarind::test
