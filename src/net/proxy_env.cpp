/*
 * Turns proxy variables into settings and decides for each target whether the proxy is skipped.
 * proxyFromEnvironment reads the values through the lookup it is given, stores the bypass entries
 * trimmed and in lower case, and takes the first proxy that parseProxyUrl accepts. bypassesProxy
 * compares these entries byte by byte, so the host passed to it must be in lower case too.
 */
#include "net/proxy_env.hpp"

#include "common/ascii.hpp"
#include "net/url_host.hpp"

namespace tesmarind {
namespace {

std::string_view trimAscii(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::optional<std::uint16_t> parsePort(std::string_view s) {
  // Five digits keep the value at 99999 or less, so it cannot overflow before the range test.
  if (s.empty() || s.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<ProxyServer> parseProxyUrl(std::string_view text) {
  text = trimAscii(text);
  ProxyServer out;
  std::uint16_t defaultPort = 80;
  const auto sep = text.find("://");
  if (sep != std::string_view::npos) {
    const std::string scheme = asciiLowered(text.substr(0, sep));
    if (scheme == "http")
      out.kind = ProxyKind::Http;
    else if (scheme == "socks4")
      out.kind = ProxyKind::Socks4;
    else if (scheme == "socks4a")
      out.kind = ProxyKind::Socks4a;
    else if (scheme == "socks5")
      out.kind = ProxyKind::Socks5;
    else if (scheme == "socks5h" || scheme == "socks")
      out.kind = ProxyKind::Socks5h;
    else
      return std::nullopt;
    if (out.kind != ProxyKind::Http) defaultPort = 1080;
    text.remove_prefix(sep + 3);
  }
  if (!text.empty() && text.back() == '/') text.remove_suffix(1);
  if (text.empty() || text.find_first_of("/?#@\\") != std::string_view::npos) return std::nullopt;
  std::string_view host = text;
  std::optional<std::uint16_t> port = defaultPort;
  const auto colon = text.rfind(':');
  const auto bracket = text.rfind(']');
  // A colon separates the port only after a closing bracket: "[::1]:1080" is split at its last
  // colon, "[::1]" is not and keeps the default port.
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    host = text.substr(0, colon);
    port = parsePort(text.substr(colon + 1));
  }
  if (!port || host.empty()) return std::nullopt;
  auto parsed = url_detail::parseHost(host);
  if (!parsed) return std::nullopt;
  out.host = *parsed;
  out.port = *port;
  return out;
}

ProxySettings proxyFromEnvironment(const EnvLookup& lookup) {
  ProxySettings settings;
  for (const char* name : {"NO_PROXY", "no_proxy"}) {
    auto value = lookup(name);
    if (!value) continue;
    std::string_view rest = *value;
    while (!rest.empty()) {
      const auto comma = rest.find(',');
      const auto entry = trimAscii(rest.substr(0, comma));
      if (!entry.empty()) settings.bypass.push_back(asciiLowered(entry));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    // The first variable that answers ends the search even if it holds no entry; the two lists are
    // not merged.
    break;
  }
  for (const char* name : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"}) {
    auto value = lookup(name);
    if (!value) continue;
    // A value that does not parse is passed over and the next variable is tried.
    if (auto proxy = parseProxyUrl(*value)) {
      settings.proxy = std::move(*proxy);
      break;
    }
  }
  return settings;
}

bool bypassesProxy(const ProxySettings& settings, std::string_view host, std::uint16_t port) {
  for (std::string_view entry : settings.bypass) {
    if (entry == "*") return true;
    const auto colon = entry.rfind(':');
    if (colon != std::string_view::npos && entry.find(']') == std::string_view::npos) {
      if (entry.substr(colon + 1) != std::to_string(port)) continue;
      entry = entry.substr(0, colon);
    }
    // "*.example.com" loses the star and then the dot, so it also matches "example.com" itself.
    if (entry.starts_with("*.")) entry.remove_prefix(1);
    if (entry.starts_with(".")) entry.remove_prefix(1);
    if (entry.empty()) continue;
    if (host == entry) return true;
    // The character before the suffix must be a dot: "notexample.com" has a "t" there and does not
    // match "example.com".
    if (host.size() > entry.size() && host.ends_with(entry) && host[host.size() - entry.size() - 1] == '.') return true;
  }
  return false;
}

}  // namespace tesmarind
