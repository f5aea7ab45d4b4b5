// Fuzzes the URL parser (absolute and relative forms) and the proxy-URL
// parser. Beyond not crashing, a parsed URL must serialise to ASCII text that
// parses back to the same record, with a host and a path starting with "/".
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "net/proxy_env.hpp"
#include "net/url.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void checkUrl(const tesmarind::Url& url) {
  const std::string href = url.href();
  for (unsigned char c : href) check(c > 0x20 && c < 0x7F);
  check(!url.host.empty());
  check(!url.path.empty() && url.path.front() == '/');
  const auto again = tesmarind::parseUrl(href);
  check(again.has_value() && *again == url);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (auto url = tesmarind::parseUrl(input)) checkUrl(*url);
  static const auto base = tesmarind::parseUrl("https://releases.tesmarind.test/a/b/c?q#f");
  if (auto url = tesmarind::parseUrl(input, &*base)) checkUrl(*url);
  if (auto proxy = tesmarind::parseProxyUrl(input)) check(!proxy->host.empty() && proxy->port != 0);
  return 0;
}
