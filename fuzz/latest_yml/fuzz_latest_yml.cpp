// Any bytes as latest.yml: the reader must answer (a ReleaseInfo or a
// FeedError) without crashing, and what it accepts must satisfy every rule
// the rest of the program relies on.
#include <cstdlib>

#include "feed/latest_yml.hpp"
#include "feed/version.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tesmarind;
  const std::span<const std::uint8_t> bytes(data, size);
  const auto checked = readLatestYml(bytes);
  // The reader itself also takes text that is not UTF-8 without harm.
  const auto raw = parseLatestYml({reinterpret_cast<const char*>(data), size});
  if (checked && !(raw && *raw == *checked)) std::abort();
  if (raw) {
    if (!isValidVersion(raw->version) || !isAcceptableFileName(raw->fileName, raw->version)) std::abort();
    if (raw->size < 1 || raw->size > maxInstallerSize) std::abort();
  }
  return 0;
}
