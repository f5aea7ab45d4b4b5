// The HTTP port for Linux, over libcurl, for the publisher's tool: the
// product's client settings (user agent, 15 s to connect, 30 s to the
// response head, no limit on the body, no redirect followed, no encoding
// asked for or decoded, certificates and host name checked, the proxy
// variables read by the program's own rules, idle connections reused).
// A client may be used from several threads; each response belongs to one.
#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "net/http_access.hpp"
#include "net/proxy_env.hpp"

namespace tesmarind::feedtool {

// What one request came back with, as the report shows it.
struct HopRecord {
  std::string url;
  std::optional<std::string> error;  // no response: the client's text
  long status = 0;
  std::string host;                            // the host name contacted
  std::optional<std::string> location;         // the Location header as sent
  std::optional<std::string> contentLength;    // the Content-Length header as sent
  std::optional<std::string> contentEncoding;  // the Content-Encoding header as sent
  std::chrono::milliseconds took{0};           // from the request to the response head
};

struct CurlClientOptions {
  ProxySettings proxy;                // from the environment, as the program reads it
  std::optional<std::string> caFile;  // the authorities to trust instead of the system's
  // Called on the requesting thread once per request, after its head (or failure).
  std::function<void(const HopRecord&)> onHop;
};

std::unique_ptr<HttpAccess> buildCurlHttpClient(CurlClientOptions options);

// The proxy settings from this process's environment.
ProxySettings proxyFromProcessEnvironment();

}  // namespace tesmarind::feedtool
