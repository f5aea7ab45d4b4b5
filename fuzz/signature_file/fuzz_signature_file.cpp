// Any bytes as latest.yml.sig (and, split off the front, as the feed): the
// check must answer without crashing; a file it reads must name a non-empty key.
#include <cstdlib>

#include "verify/feed_signature.hpp"
#include "verify/signature_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tesmarind;
  const std::size_t split = size > 0 ? data[0] % (size + 1) : 0;
  const std::span<const std::uint8_t> feed(data, split);
  const std::span<const std::uint8_t> sig(data + split, size - split);
  const std::string_view sigText(reinterpret_cast<const char*>(sig.data()), sig.size());
  if (const auto file = readSignatureFile(sigText); file && (file->keyName.empty() || file->signature.empty()))
    std::abort();
  const auto result = checkSignatureFile(trustedFeedKeys(), feed, sig);
  // Without the private keys, a fuzzer cannot forge a signature.
  if (result) std::abort();
  return 0;
}
