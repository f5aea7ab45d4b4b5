/*
 * Checks the gate that decides, from method, target, Host, cookie and origin, which route a local
 * request may take. launchAddress registers a secret, one launch request trades it in, and later
 * requests carry the session cookie instead. Page files, the shell script and the socket each have
 * their own route, and what doesn't fit is Refused. The last tests pin the policy text and the
 * place where the shell's script tag goes into a page.
 */
#include "lib/shell_gate.hpp"

#include <gtest/gtest.h>

namespace tesmarind {
namespace {

constexpr std::uint16_t port = 49731;
const std::string token(64, 'c');
// Built from token, which has to stand above it: globals in one file are initialized in the order
// they are written.
const std::string cookie = "tesmarind_session=" + token;
const std::string host = "127.0.0.1:49731";
const std::string origin = "http://127.0.0.1:49731";

// The gate asks this predicate which paths are page files. Here it knows two, so "/favicon.ico" is
// refused even with a good cookie.
ShellGate makeGate() {
  return ShellGate(port, token, [](std::string_view path) { return path == "/index.html" || path == "/api.js"; });
}

// A request that passes the Host and cookie checks, for the tests to vary. The target is kept as a
// view, so its text must outlive the request. That is why the composed targets below are named
// strings.
ShellRequest get(std::string_view target) {
  return ShellRequest{.method = "GET", .target = target, .host = host, .cookie = cookie, .origin = {}};
}

TEST(ShellGate, ExchangesASecretOnceForTheSessionCookie) {
  ShellGate gate = makeGate();
  const std::string secret(64, 'a');
  std::string address = gate.launchAddress(secret);
  EXPECT_EQ(address, origin + "/__tesmarind/launch?key=" + secret);
  // Cutting off the origin leaves path and query, the form in which a target reaches the gate.
  std::string target = address.substr(origin.size());

  ShellRequest first = get(target);
  // The launch request has to work without a cookie, since it is the one that earns it.
  first.cookie = {};
  EXPECT_EQ(gate.check(first).route, Route::Launch);
  // check changes the gate: the first call uses the secret up, so the identical request is refused
  // the second time.
  EXPECT_EQ(gate.check(first).route, Route::Refused) << "a secret is good for one exchange";
  EXPECT_EQ(gate.sessionCookie(), cookie + "; Path=/; HttpOnly; SameSite=Strict");
}

TEST(ShellGate, RefusesEverythingButTheShellsOwnRequests) {
  ShellGate gate = makeGate();
  const std::string secret(64, 'b');
  // Called for its effect, which is to register the secret. The returned address isn't needed.
  gate.launchAddress(secret);
  const std::string wrongSecret = "/__tesmarind/launch?key=" + std::string(64, 'd');
  // Holds the right secret, but x=1 comes before the key, and that is enough to be refused.
  const std::string otherParameter = "/__tesmarind/launch?x=1&key=" + secret;
  const std::string goodLaunch = "/__tesmarind/launch?key=" + secret;
  const std::string otherCookie = "x=" + token;

  struct Case {
    const char* what;
    ShellRequest request;
  };
  // Takes the request by value, so each row changes its own copy of a good request.
  auto with = [](ShellRequest r, auto change) {
    change(r);
    return r;
  };
  // The rows start from a request with the right Host and cookie, so a refusal comes from what the
  // row alters or from its target. "another cookie's value" carries the right token under the name
  // x, so the name counts as well.
  const Case refused[] = {
      {"no secret", get("/__tesmarind/launch")},
      {"a wrong secret", get(wrongSecret)},
      {"a secret in another parameter", get(otherParameter)},
      {"no cookie", with(get("/index.html"), [](ShellRequest& r) { r.cookie = {}; })},
      {"a wrong cookie", with(get("/index.html"), [](ShellRequest& r) { r.cookie = "tesmarind_session=abc"; })},
      {"another cookie's value", with(get("/index.html"), [&](ShellRequest& r) { r.cookie = otherCookie; })},
      {"a wrong Host", with(get("/index.html"), [](ShellRequest& r) { r.host = "localhost:49731"; })},
      {"a rebinding Host", with(get("/index.html"), [](ShellRequest& r) { r.host = "evil.test:49731"; })},
      {"no Host", with(get("/index.html"), [](ShellRequest& r) { r.host = {}; })},
      {"another port", with(get("/index.html"), [](ShellRequest& r) { r.host = "127.0.0.1:80"; })},
      {"a POST", with(get("/index.html"), [](ShellRequest& r) { r.method = "POST"; })},
      {"an unknown path", get("/favicon.ico")},
      {"the root", get("/")},
      {"a path outside the page", get("/../CMakeLists.txt")},
      {"an encoded path", get("/index%2Ehtml")},
      {"a query on a page file", get("/index.html?x=1")},
      {"a socket from a foreign origin", with(get("/__tesmarind/socket"), [](ShellRequest& r) {
         r.websocketUpgrade = true;
         r.origin = "http://evil.test";
       })},
      {"a socket without origin", with(get("/__tesmarind/socket"), [](ShellRequest& r) { r.websocketUpgrade = true; })},
      {"a socket from another port", with(get("/__tesmarind/socket"), [](ShellRequest& r) {
         r.websocketUpgrade = true;
         r.origin = "http://127.0.0.1:80";
       })},
      {"a socket without cookie", with(get("/__tesmarind/socket"), [](ShellRequest& r) {
         // Upgrade and origin are right here, which leaves the missing cookie as the reason for
         // the refusal.
         r.websocketUpgrade = true;
         r.origin = "http://127.0.0.1:49731";
         r.cookie = {};
       })},
      {"the socket path without upgrade", get("/__tesmarind/socket")},
      {"an upgrade on a page file", with(get("/index.html"), [](ShellRequest& r) { r.websocketUpgrade = true; })},
  };
  // All rows go through the same gate, so a wrong attempt that used up the secret would make the
  // launch below fail.
  for (const Case& c : refused) EXPECT_EQ(gate.check(c.request).route, Route::Refused) << c.what;

  // The secret survived all that and is still good once.
  ShellRequest launch = get(goodLaunch);
  EXPECT_EQ(gate.check(launch).route, Route::Launch);
}

TEST(ShellGate, LetsThePageInWithItsCookie) {
  ShellGate gate = makeGate();
  GateAnswer page = gate.check(get("/index.html"));
  EXPECT_EQ(page.route, Route::Asset);
  EXPECT_EQ(page.path, "/index.html");
  ShellRequest withOthers = get("/api.js");
  // The session cookie is found between others, whether a separator is "; " or a bare ";".
  const std::string cookies = "a=1; tesmarind_session=" + token + ";b=2";
  withOthers.cookie = cookies;
  EXPECT_EQ(gate.check(withOthers).route, Route::Asset);
  // The predicate doesn't know this path. The gate recognizes it by itself and gives it a route of
  // its own.
  EXPECT_EQ(gate.check(get("/__tesmarind/shell.js")).route, Route::ShellScript);
  ShellRequest socket = get("/__tesmarind/socket");
  // The socket needs the upgrade, the exact origin and the cookie together. The refused rows above
  // take these away in turn.
  socket.websocketUpgrade = true;
  socket.origin = origin;
  EXPECT_EQ(gate.check(socket).route, Route::Socket);
}

TEST(ShellGate, ContentSecurityPolicyText) {
  // The port is part of the text: 49731 appears in the ws: source, so the page may connect to its
  // own port.
  EXPECT_EQ(contentSecurityPolicy(49731),
            "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self'; font-src 'self'; "
            "connect-src 'self' ipc: ws://127.0.0.1:49731; object-src 'none'; base-uri 'none'; "
            "frame-src 'none'");
}

TEST(ShellGate, ShellScriptGoesBeforeThePagesScripts) {
  const std::string tag = R"(<script src="/__tesmarind/shell.js"></script>)";
  // Three cases decide the place: before the first script tag, in whatever letter case, else
  // before the closing head tag, else at the very start. The shell's script thus runs ahead of the
  // page's own.
  EXPECT_EQ(withShellScript("<head><title>t</title><SCRIPT src=\"api.js\"></script></head>"),
            "<head><title>t</title>" + tag + "<SCRIPT src=\"api.js\"></script></head>");
  EXPECT_EQ(withShellScript("<head><title>t</title></head><body></body>"),
            "<head><title>t</title>" + tag + "</head><body></body>");
  EXPECT_EQ(withShellScript("plain"), tag + "plain");
}

}  // namespace
}  // namespace tesmarind
