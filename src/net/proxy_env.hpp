// The proxy a client uses, from the environment: ALL_PROXY, HTTPS_PROXY,
// HTTP_PROXY (each upper case first), the first that is set and parses; and
// NO_PROXY/no_proxy as the hosts reached directly. Pure, thread-safe.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesmarind {

enum class ProxyKind {
  Http,     // CONNECT for https targets
  Socks4,   // target resolved here
  Socks4a,  // target name resolved by the proxy
  Socks5,   // target resolved here
  Socks5h,  // target name resolved by the proxy
};

struct ProxyServer {
  ProxyKind kind = ProxyKind::Http;
  std::string host;  // lower-case name, dotted IPv4 or "[v6]"
  std::uint16_t port = 0;
  bool operator==(const ProxyServer&) const = default;
};

struct ProxySettings {
  std::optional<ProxyServer> proxy;  // none: direct connections
  std::vector<std::string> bypass;   // NO_PROXY entries, trimmed, lower case
};

// "http://host:port", "host:port" (http), "socks4://", "socks4a://",
// "socks5://", "socks5h://", "socks://" (SOCKS5 with the name sent to the
// proxy). Refused: other schemes, user info (credentials are not supported),
// a path other than "/", a query or fragment, a bad host or port.
std::optional<ProxyServer> parseProxyUrl(std::string_view text);

// `lookup` answers a variable's value when it is set as valid Unicode.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;
ProxySettings proxyFromEnvironment(const EnvLookup& lookup);

// A NO_PROXY entry matches "*", the host itself, or a domain suffix
// ("example.com" and ".example.com" both match "a.example.com"); an entry
// with a port matches only that port.
bool bypassesProxy(const ProxySettings& settings, std::string_view host, std::uint16_t port);

}  // namespace tesmarind
