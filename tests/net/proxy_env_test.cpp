/*
 * Checks how proxy settings are derived from text: first single proxy addresses, then the choice
 * among environment variables, and finally which hosts bypass the proxy. The variables come from a
 * map through a lookup function, so the real environment plays no part.
 */
#include "net/proxy_env.hpp"

#include <gtest/gtest.h>

#include <map>

namespace tesmarind {
namespace {

TEST(ProxyEnv, ParsesProxyUrls) {
  using K = ProxyKind;
  // Hosts are lowercased, and a missing port becomes 80 for HTTP or 1080 for SOCKS. A missing
  // scheme means HTTP, and plain "socks" means socks5h. Credentials, a path beyond "/", an https
  // proxy and ports outside 1 to 65535 are refused.
  const std::pair<std::string, std::optional<ProxyServer>> cases[] = {
      {"http://127.0.0.1:8080", ProxyServer{K::Http, "127.0.0.1", 8080}},
      {"HTTP://Proxy.Example:3128/", ProxyServer{K::Http, "proxy.example", 3128}},
      {"proxy.example:3128", ProxyServer{K::Http, "proxy.example", 3128}},
      {"http://proxy.example", ProxyServer{K::Http, "proxy.example", 80}},
      {"socks5://127.0.0.1:1080", ProxyServer{K::Socks5, "127.0.0.1", 1080}},
      {"socks5h://[::1]:9050", ProxyServer{K::Socks5h, "[::1]", 9050}},
      {"socks://p", ProxyServer{K::Socks5h, "p", 1080}},
      {"socks4://p:1", ProxyServer{K::Socks4, "p", 1}},
      {"socks4a://p:2", ProxyServer{K::Socks4a, "p", 2}},
      {"", std::nullopt},
      {"https://proxy.example:443", std::nullopt},
      {"ftp://proxy.example:21", std::nullopt},
      {"http://user:pw@proxy.example:3128", std::nullopt},
      {"http://proxy.example:0", std::nullopt},
      {"http://proxy.example:65536", std::nullopt},
      {"http://proxy.example:port", std::nullopt},
      {"http://proxy.example:3128/path", std::nullopt},
      {"http://bad host:3128", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parseProxyUrl(text), expected) << text;
}

TEST(ProxyEnv, OrderOfVariables) {
  std::map<std::string, std::string> env;
  // Captures the map by reference, so each change to it below is seen by the next call.
  auto lookup = [&](std::string_view name) -> std::optional<std::string> {
    auto it = env.find(std::string(name));
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
  EXPECT_FALSE(proxyFromEnvironment(lookup).proxy);
  env["http_proxy"] = "http://h1:1";
  EXPECT_EQ(proxyFromEnvironment(lookup).proxy->host, "h1");
  // Each step adds a variable of higher rank while the lower ones stay set, so a changed host
  // proves the order.
  env["HTTPS_PROXY"] = "http://h2:2";
  EXPECT_EQ(proxyFromEnvironment(lookup).proxy->host, "h2");
  env["all_proxy"] = "socks5h://h3:3";
  EXPECT_EQ(proxyFromEnvironment(lookup).proxy->host, "h3");
  env["ALL_PROXY"] = "not a proxy url";  // skipped: the next one that parses wins
  EXPECT_EQ(proxyFromEnvironment(lookup).proxy->host, "h3");
  env["ALL_PROXY"] = "http://h4:4";
  EXPECT_EQ(proxyFromEnvironment(lookup).proxy->host, "h4");

  env["no_proxy"] = "lower.example";
  EXPECT_EQ(proxyFromEnvironment(lookup).bypass, std::vector<std::string>{"lower.example"});
  // The upper-case name replaces the lower-case one. Entries are trimmed and lowercased, and the
  // empty one between the two commas is dropped.
  env["NO_PROXY"] = " A.example , .b.example,,c.example:8443 ";
  const auto s = proxyFromEnvironment(lookup);
  EXPECT_EQ(s.bypass, (std::vector<std::string>{"a.example", ".b.example", "c.example:8443"}));
  EXPECT_TRUE(bypassesProxy(s, "a.example", 443));
  EXPECT_TRUE(bypassesProxy(s, "x.a.example", 443));
  // A suffix matches only at a dot: "x.a.example" is covered by "a.example", but "xa.example" is
  // not.
  EXPECT_FALSE(bypassesProxy(s, "xa.example", 443));
  EXPECT_TRUE(bypassesProxy(s, "b.example", 443));
  EXPECT_TRUE(bypassesProxy(s, "y.b.example", 443));
  EXPECT_TRUE(bypassesProxy(s, "c.example", 8443));
  // An entry with a port covers that port alone.
  EXPECT_FALSE(bypassesProxy(s, "c.example", 443));
  EXPECT_TRUE(bypassesProxy(ProxySettings{std::nullopt, {"*"}}, "anything", 1));
}

}  // namespace
}  // namespace tesmarind
