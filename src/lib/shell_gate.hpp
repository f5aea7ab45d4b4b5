// The loopback shell's door: decides for every HTTP request whether it is
// answered and with what, before anything is read from the assets or reaches
// the engine. A browser gets in once, with a per-launch secret that only the
// window opener knows; the secret is exchanged for an HttpOnly, SameSite=Strict
// session cookie and cannot be used again. Every request must name the shell's
// own Host (127.0.0.1:<port>, against DNS rebinding), carry the cookie, and a
// WebSocket must come from the page's own origin (against other local pages).
// Anything else is refused. Thread-safe (one lock around the pending secrets).
#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tesmarind {

inline constexpr std::string_view launchPath = "/__tesmarind/launch";
inline constexpr std::string_view shellScriptPath = "/__tesmarind/shell.js";
inline constexpr std::string_view socketPath = "/__tesmarind/socket";
inline constexpr std::string_view sessionCookieName = "tesmarind_session";

struct ShellRequest {
  std::string_view method;
  std::string_view target;
  std::string_view host;    // the Host header, empty when absent
  std::string_view cookie;  // the Cookie header, empty when absent
  std::string_view origin;  // the Origin header, empty when absent
  bool websocketUpgrade = false;
};

enum class Route { Refused, Asset, ShellScript, Launch, Socket };

struct GateAnswer {
  Route route = Route::Refused;
  std::string path;  // the asset's path for Route::Asset
};

class ShellGate {
 public:
  using IsAsset = std::function<bool(std::string_view path)>;
  ShellGate(std::uint16_t port, std::string sessionToken, IsAsset isAsset);

  // The address a window opens: it carries a new single-use secret.
  std::string launchAddress(const std::string& secret);
  std::string origin() const;
  // The Set-Cookie value given in exchange for a secret.
  std::string sessionCookie() const;

  // Decides a request. A Launch answer has used up its secret.
  GateAnswer check(const ShellRequest& request);

 private:
  bool hasSession(std::string_view cookieHeader) const;
  bool takeSecret(std::string_view query);

  std::uint16_t port_;
  std::string host_;
  std::string sessionToken_;
  IsAsset isAsset_;
  std::mutex mutex_;
  std::vector<std::string> pendingSecrets_;
};

// The page's content security policy for a shell on this port.
std::string contentSecurityPolicy(std::uint16_t port);

// The page document with the shell's script interface loaded before any script
// of the page's own.
std::string withShellScript(std::string_view html);

}  // namespace tesmarind
