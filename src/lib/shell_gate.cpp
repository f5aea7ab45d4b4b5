/*
 * Decides each request by Host and method first, then by path. The launch path is checked against
 * the pending secrets, and the other paths need the session cookie. launchAddress() has to add a
 * secret before check() can accept it, and sessionCookie() gives the value that hasSession() later
 * looks for. The remaining functions build the page's policy and put the shell script into its
 * HTML.
 */
#include "lib/shell_gate.hpp"

#include <algorithm>
#include <cctype>

#include "lib/hex_token.hpp"

namespace tesmarind {
namespace {

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::size_t findNoCase(std::string_view haystack, std::string_view needle) {
  // The casts matter because std::tolower is undefined for negative char values, which bytes above
  // 127 can be.
  auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                        [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                        });
  return it == haystack.end() ? std::string_view::npos
                              : static_cast<std::size_t>(it - haystack.begin());
}

}  // namespace

ShellGate::ShellGate(std::uint16_t port, std::string sessionToken, IsAsset isAsset)
    : port_(port),
      host_("127.0.0.1:" + std::to_string(port)),
      sessionToken_(std::move(sessionToken)),
      isAsset_(std::move(isAsset)) {}

std::string ShellGate::origin() const { return "http://" + host_; }

std::string ShellGate::launchAddress(const std::string& secret) {
  std::lock_guard lock(mutex_);
  // Stored before the address is returned, so a browser cannot arrive with a secret the gate does
  // not know yet.
  pendingSecrets_.push_back(secret);
  return origin() + std::string(launchPath) + "?key=" + secret;
}

std::string ShellGate::sessionCookie() const {
  return std::string(sessionCookieName) + "=" + sessionToken_ + "; Path=/; HttpOnly; SameSite=Strict";
}

// Walks the header pair by pair: "a=1; tesmarind_session=T" first gives "a=1", which is skipped by
// name, then compares "T". A wrong value does not end the search, so a later cookie of the same
// name can still match.
bool ShellGate::hasSession(std::string_view header) const {
  while (!header.empty()) {
    std::size_t semi = header.find(';');
    std::string_view pair = trimBlanks(header.substr(0, semi));
    header = semi == std::string_view::npos ? std::string_view{} : header.substr(semi + 1);
    std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos || pair.substr(0, eq) != sessionCookieName) continue;
    if (sameSecret(pair.substr(eq + 1), sessionToken_)) return true;
  }
  return false;
}

// Comparing and erasing happen under one lock, so two requests with the same secret cannot both
// succeed. The whole rest of the query is the secret; an extra parameter makes it differ.
bool ShellGate::takeSecret(std::string_view query) {
  if (!query.starts_with("key=")) return false;
  std::string_view given = query.substr(4);
  std::lock_guard lock(mutex_);
  for (auto it = pendingSecrets_.begin(); it != pendingSecrets_.end(); ++it) {
    if (sameSecret(given, *it)) {
      pendingSecrets_.erase(it);
      return true;
    }
  }
  return false;
}

GateAnswer ShellGate::check(const ShellRequest& request) {
  const GateAnswer refused{};
  if (request.host != host_ || request.method != "GET") return refused;
  std::string_view target = request.target;
  std::size_t q = target.find('?');
  std::string_view path = target.substr(0, q);
  std::string_view query = q == std::string_view::npos ? std::string_view{} : target.substr(q + 1);

  if (path == launchPath) {
    // The upgrade test comes first so that a refused WebSocket request does not use up the secret.
    // No cookie is asked for, since the browser receives it in exchange for this request.
    if (request.websocketUpgrade || !takeSecret(query)) return refused;
    return {Route::Launch, {}};
  }
  // Beyond the launch path a query is refused outright, even a bare "?".
  if (q != std::string_view::npos || !hasSession(request.cookie)) return refused;
  if (path == socketPath) {
    if (!request.websocketUpgrade || request.origin != origin()) return refused;
    return {Route::Socket, {}};
  }
  if (request.websocketUpgrade) return refused;
  if (path == shellScriptPath) return {Route::ShellScript, {}};
  if (isAsset_(path)) return {Route::Asset, std::string(path)};
  return refused;
}

std::string contentSecurityPolicy(std::uint16_t port) {
  // connect-src names the shell's WebSocket origin: it is the channel that
  // carries the page's command calls and events.
  return "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self'; "
         "font-src 'self'; connect-src 'self' ipc: ws://127.0.0.1:" +
         std::to_string(port) +
         "; object-src 'none'; base-uri 'none'; frame-src 'none'";
}

// Inserts before the first script tag, else before the closing head tag, else at the very start.
// With the first script at offset 40, the result is 40 bytes of HTML, the new tag, then the rest.
std::string withShellScript(std::string_view html) {
  const std::string tag = "<script src=\"" + std::string(shellScriptPath) + "\"></script>";
  std::size_t at = findNoCase(html, "<script");
  if (at == std::string_view::npos) at = findNoCase(html, "</head>");
  if (at == std::string_view::npos) at = 0;
  std::string out;
  out.reserve(html.size() + tag.size());
  out.append(html.substr(0, at)).append(tag).append(html.substr(at));
  return out;
}

}  // namespace tesmarind
