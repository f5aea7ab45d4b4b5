// Any bytes as Base64: decoding must not crash, and the strict decoder has one
// text per byte string, so whatever decodes must encode back to the same text;
// any bytes must survive encode then decode.
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "verify/base64.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tesmarind;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto decoded = decodeBase64(text); decoded && encodeBase64(*decoded) != text) std::abort();
  const std::span<const std::uint8_t> bytes(data, size);
  const auto back = decodeBase64(encodeBase64(bytes));
  if (!back || !std::equal(back->begin(), back->end(), bytes.begin(), bytes.end())) std::abort();
  return 0;
}
