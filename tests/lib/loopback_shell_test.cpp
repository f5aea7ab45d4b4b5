/*
 * Runs the real loopback server with a fake program behind it and a fake window in front. Opening
 * the window yields an address with a secret; exchanging that secret gives a cookie, and the
 * cookie with the right Host opens the page files and the WebSocket. Over the socket the page
 * sends numbered calls to invoke commands, listen to a channel or act on the window, and each
 * answer carries the id of its call. When the last socket goes and none returns within the grace
 * time, the shell treats the window as closed and asks the backend whether it may end.
 */
#include "lib/loopback_shell.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "doubles/fake_app_window.hpp"
#include "doubles/fake_shell_backend.hpp"
#include "lib/shell_gate.hpp"
#include "support/packed_assets.hpp"
#include "support/shell_client.hpp"

namespace tesmarind {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Gives each test a freshly started shell whose window has been opened once, with three scripted
// commands: one that answers, one that rejects and one that answers late.
class LoopbackShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    assets.add("/index.html", "<html><head><script src=\"api.js\"></script></head></html>");
    assets.add("/api.js", "window.x = 1;");
    // Packed on purpose: the table holds it, so only the rule about page files keeps it from being
    // served.
    assets.add("/secret.txt", "must never be served");
    backend.script("echo", [](const json& args, ShellReply reply) { reply(json{{"echo", args}}); });
    backend.script("refuse", [](const json&, ShellReply reply) {
      reply(std::unexpected(std::string("command install missing required key opts")));
    });
    // Answers later, from another thread, as the blocking pool does.
    backend.script("slow", [](const json& args, ShellReply reply) {
      // Both values are copied into the thread, because the script has returned and its parameters
      // are gone by the time the reply is sent.
      std::thread([args, reply] {
        std::this_thread::sleep_for(20ms);
        reply(json{{"late", args}});
      }).detach();
    });
    // Called from SetUp and not from a constructor, so that an override of grace() in a derived
    // fixture takes effect.
    start(grace());
  }
  // How long a page without a socket may take to come back before it counts as closed. Two seconds
  // keep this out of the way of tests that merely drop a socket at their end.
  virtual std::chrono::milliseconds grace() const { return 2000ms; }

  void start(std::chrono::milliseconds grace) {
    auto started = LoopbackShell::start({assets.table(), &backend, &window, grace});
    ASSERT_TRUE(started) << started.error();
    shell = std::move(*started);
    port = shell->port();
    ASSERT_TRUE(shell->openWindow());
    ASSERT_EQ(window.addresses().size(), 1u);
  }

  // A browser that has exchanged the window's secret.
  std::string session() { return test::exchangeSecret(port, window.addresses().back()); }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port); }
  // Both headers are needed on every page request: the cookie alone does not get past the Host
  // check.
  std::map<std::string, std::string> page(const std::string& cookie) {
    return {{"Host", test::hostOf(port)}, {"Cookie", cookie}};
  }

  // The shell holds raw pointers to the backend and the window. Being declared after them it is
  // destroyed first, while both still exist; keep this order.
  test::PackedAssets assets;
  test::FakeShellBackend backend;
  test::FakeAppWindow window;
  std::unique_ptr<LoopbackShell> shell;
  std::uint16_t port = 0;
};

TEST_F(LoopbackShellTest, ServesThePageAfterTheSecretExchange) {
  const std::string address = window.addresses().front();
  ASSERT_TRUE(address.starts_with(origin() + "/__tesmarind/launch?key=")) << address;
  // Cutting off the origin leaves the path and query, which is what the request line needs.
  std::string target = address.substr(origin().size());

  test::HttpReply launch = test::httpGet(port, target, {{"Host", test::hostOf(port)}});
  // The redirect moves the browser on to the plain page address, so the one with the secret is not
  // where the page stays.
  EXPECT_EQ(launch.status, 303);
  EXPECT_EQ(launch.header("Location"), "/index.html");
  std::string setCookie = launch.header("Set-Cookie");
  EXPECT_NE(setCookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(setCookie.find("SameSite=Strict"), std::string::npos);
  // A browser sends back just the name and value, so the attributes after the first semicolon are
  // cut off.
  std::string cookie = setCookie.substr(0, setCookie.find(';'));

  test::HttpReply html = test::httpGet(port, "/index.html", page(cookie));
  EXPECT_EQ(html.status, 200);
  EXPECT_EQ(html.header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(html.header("Content-Security-Policy"), contentSecurityPolicy(port));
  // The shell's script is put in front of the page's own. Scripts without defer or async run in
  // document order, so what it defines is there before api.js runs.
  EXPECT_EQ(html.body,
            "<html><head><script src=\"/__tesmarind/shell.js\"></script><script src=\"api.js\"></script></head></html>");
  test::HttpReply script = test::httpGet(port, "/api.js", page(cookie));
  EXPECT_EQ(script.status, 200);
  EXPECT_EQ(script.body, "window.x = 1;");
  EXPECT_EQ(script.header("Content-Type"), "text/javascript; charset=utf-8");
  test::HttpReply shellJs = test::httpGet(port, "/__tesmarind/shell.js", page(cookie));
  EXPECT_EQ(shellJs.status, 200);
  EXPECT_NE(shellJs.body.find("__TESMARIND__"), std::string::npos);
}

TEST_F(LoopbackShellTest, RefusesStrangersAndNothingReachesTheProgram) {
  const std::string address = window.addresses().front();
  const std::string launchTarget = address.substr(origin().size());
  const std::string cookie = session();  // uses the secret up
  const std::string host = test::hostOf(port);

  struct Case {
    const char* what;
    std::string target;
    std::map<std::string, std::string> headers;
    std::string method = "GET";
  };
  // Each row lacks or spoils one thing in an otherwise good request. "localhost" leads to the same
  // machine and is refused all the same, because the Host must match the exact address. The rows
  // about files carry a valid cookie, so it is the path that is refused.
  const Case cases[] = {
      {"no secret", "/__tesmarind/launch", {{"Host", host}}},
      {"a reused secret", launchTarget, {{"Host", host}}},
      {"no cookie", "/index.html", {{"Host", host}}},
      {"a wrong Host", "/index.html", {{"Host", "localhost:" + std::to_string(port)}, {"Cookie", cookie}}},
      {"a rebinding Host", "/index.html", {{"Host", "attacker.test"}, {"Cookie", cookie}}},
      {"an unknown path", "/favicon.ico", page(cookie)},
      {"a file outside the page", "/secret.txt", page(cookie)},
      {"a climbing path", "/../secret.txt", page(cookie)},
      {"a POST", "/index.html", page(cookie), "POST"},
  };
  for (const Case& c : cases) {
    test::HttpReply reply = test::httpGet(port, c.target, c.headers, c.method);
    // A POST may also end without an HTTP answer, which shows as status 0; the other rows must get
    // a proper 403.
    EXPECT_TRUE(reply.status == 403 || (c.method == "POST" && reply.status == 0)) << c.what << ": " << reply.status;
    // A refusal must not hand out a cookie, or a refused request would still gain a session.
    EXPECT_EQ(reply.header("Set-Cookie"), "") << c.what;
    EXPECT_EQ(reply.body.find("must never"), std::string::npos) << c.what;
  }

  // WebSocket upgrades: only the page's own origin, with the cookie and the right Host, gets through.
  auto upgrade = [&](const std::string& hostHeader, const std::string& withCookie, const std::string& fromOrigin) {
    std::map<std::string, std::string> headers{{"Host", hostHeader},
                                               {"Connection", "Upgrade"},
                                               {"Upgrade", "websocket"},
                                               {"Sec-WebSocket-Version", "13"},
                                               {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}};
    // An empty argument leaves the header out altogether, which is a different case from sending a
    // wrong value.
    if (!withCookie.empty()) headers["Cookie"] = withCookie;
    if (!fromOrigin.empty()) headers["Origin"] = fromOrigin;
    return test::httpGet(port, "/__tesmarind/socket", headers).status;
  };
  EXPECT_EQ(upgrade(host, cookie, "http://attacker.test"), 403) << "a foreign origin";
  EXPECT_EQ(upgrade(host, cookie, "null"), 403) << "an opaque origin";
  EXPECT_EQ(upgrade(host, cookie, ""), 403) << "no origin";
  EXPECT_EQ(upgrade(host, "", origin()), 403) << "no cookie";
  EXPECT_EQ(upgrade("localhost:" + std::to_string(port), cookie, origin()), 403) << "a wrong Host";
  // The counterpart to the refusals above: with the same path and all three values right the
  // socket opens, so it was the changed header that stopped the others.
  test::WsClient own(port, cookie, origin());
  EXPECT_TRUE(own.open) << "the page's own socket";

  // Being refused is not enough: no request may have reached the backend as a command or as a
  // close. The page's own socket has sent nothing yet.
  EXPECT_TRUE(backend.calls().empty());
  EXPECT_EQ(backend.closeRequests(), 0);
}

TEST_F(LoopbackShellTest, CommandResultsAndRejectionsComeBack) {
  test::WsClient ws(port, session(), origin());
  ASSERT_TRUE(ws.open);
  auto echoed = ws.call({{"id", 1}, {"kind", "invoke"}, {"command", "echo"}, {"args", {{"a", 1}}}});
  ASSERT_TRUE(echoed);
  EXPECT_EQ(*echoed, json::parse(R"({"id":1,"ok":true,"value":{"echo":{"a":1}}})"));
  // Arguments may be left out, as here; an array in their place, further down, is refused.
  auto refused = ws.call({{"id", 2}, {"kind", "invoke"}, {"command", "refuse"}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(*refused, json::parse(R"({"id":2,"ok":false,"error":"command install missing required key opts"})"));
  // The shell does not judge names. It passes "Install" on, as the list of calls shows, and the
  // rejection comes back from the backend.
  auto unknown = ws.call({{"id", 3}, {"kind", "invoke"}, {"command", "Install"}});
  ASSERT_TRUE(unknown);
  EXPECT_EQ((*unknown)["ok"], false);
  // The reply comes from another thread after the script has returned, and is still matched to its
  // call by the id.
  auto late = ws.call({{"id", 4}, {"kind", "invoke"}, {"command", "slow"}, {"args", {{"n", 2}}}});
  ASSERT_TRUE(late);
  EXPECT_EQ(*late, json::parse(R"({"id":4,"ok":true,"value":{"late":{"n":2}}})"));
  auto malformed = ws.call({{"id", 5}, {"kind", "invoke"}, {"command", "echo"}, {"args", json::array()}});
  ASSERT_TRUE(malformed);
  EXPECT_EQ((*malformed)["ok"], false);
  // "echo" appears once: the malformed call was turned away before it reached the backend.
  EXPECT_EQ(backend.calls(), (std::vector<std::string>{"echo", "refuse", "Install", "slow"}));
}

TEST_F(LoopbackShellTest, EventsArriveInOrderOnlyWhileListenedTo) {
  // The secret can be exchanged once, but the cookie it gives serves any number of sockets, so
  // both pages share it.
  const std::string cookie = session();
  test::WsClient ws(port, cookie, origin());
  test::WsClient other(port, cookie, origin());  // a second page, never listening
  ASSERT_TRUE(ws.open);
  ASSERT_TRUE(other.open);
  // Nobody listens yet, so this event must be dropped and not kept for a later listener.
  shell->publish(eventChannel, {{"event", "before"}, {"data", nullptr}});

  auto listening = ws.call({{"id", 1}, {"kind", "listen"}, {"channel", "installer:event"}});
  ASSERT_TRUE(listening);
  ASSERT_EQ((*listening)["ok"], true) << *listening;
  // The value names this one registration and has to be handed back to end it.
  json listener = (*listening)["value"];

  // Events from several threads; each thread's own events keep their order.
  std::thread a([&] {
    for (int i = 0; i < 50; ++i) shell->publish(eventChannel, {{"event", "progress"}, {"data", i}});
  });
  // All 50 events are published before the first one is read, so they must be queued in order and
  // none may be lost.
  a.join();
  std::vector<int> seen;
  for (int i = 0; i < 50; ++i) {
    auto event = ws.receive();
    ASSERT_TRUE(event);
    ASSERT_EQ((*event)["channel"], "installer:event");
    seen.push_back((*event)["payload"]["data"].get<int>());
  }
  for (int i = 0; i < 50; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
  shell->publish("another:channel", {{"event", "x"}});

  auto unlistened = ws.call({{"id", 2}, {"kind", "unlisten"}, {"channel", "installer:event"}, {"listener", listener}});
  ASSERT_TRUE(unlistened);
  // The id shows that nothing came in between: a stray event would be the next message on the
  // socket and would stand here in place of the answer.
  EXPECT_EQ((*unlistened)["id"], 2) << "the 'before' and other-channel events must not arrive";
  shell->publish(eventChannel, {{"event", "after"}, {"data", nullptr}});
  auto next = ws.call({{"id", 3}, {"kind", "invoke"}, {"command", "echo"}});
  ASSERT_TRUE(next);
  EXPECT_EQ((*next)["id"], 3) << "no event after unlisten";
  // The same check for the second page: its first message is its own answer, although 50 events
  // went to the other socket.
  auto quiet = other.call({{"id", 9}, {"kind", "invoke"}, {"command", "echo"}});
  ASSERT_TRUE(quiet);
  EXPECT_EQ((*quiet)["id"], 9) << "a page that never listened gets no event";
}

TEST_F(LoopbackShellTest, WindowCallsAndARefusedClose) {
  test::WsClient ws(port, session(), origin());
  ASSERT_TRUE(ws.open);
  auto minimized = ws.call({{"id", 1}, {"kind", "window"}, {"action", "minimize"}});
  ASSERT_TRUE(minimized);
  EXPECT_EQ((*minimized)["ok"], true);
  auto dragged = ws.call({{"id", 2}, {"kind", "window"}, {"action", "startDragging"}});
  ASSERT_TRUE(dragged);
  // The backend decides about closing; the shell has to ask it before it touches the window.
  backend.allowClose(false);
  auto refused = ws.call({{"id", 3}, {"kind", "window"}, {"action", "close"}});
  ASSERT_TRUE(refused);
  // A refused close is a successful call whose value says that the window stays open; "ok": false
  // is kept for calls that fail.
  EXPECT_EQ(*refused, json::parse(R"({"id":3,"ok":true,"value":{"closed":false}})"));
  // No "close" in the list: the window was not told to close when the backend refused.
  EXPECT_EQ(window.actions(), (std::vector<std::string>{"minimize", "drag"}));
  // The page stays: it still gets answers.
  auto still = ws.call({{"id", 4}, {"kind", "invoke"}, {"command", "echo"}});
  ASSERT_TRUE(still);
  EXPECT_EQ((*still)["ok"], true);

  backend.allowClose(true);
  auto closed = ws.call({{"id", 5}, {"kind", "window"}, {"action", "close"}});
  ASSERT_TRUE(closed);
  EXPECT_EQ((*closed)["value"]["closed"], true);
  // Once the close has been granted, run() returns with exit code 0 instead of waiting for more.
  EXPECT_EQ(shell->run(), 0);
  EXPECT_EQ(window.actions().back(), "close");
}

// Shortens the grace time to 100 ms, so that a lost page is noticed quickly and the tests need no
// long pauses.
class LostPageTest : public LoopbackShellTest {
 protected:
  std::chrono::milliseconds grace() const override { return 100ms; }
};

TEST_F(LostPageTest, ALostPageIsAClosedWindowAndComesBackWhileTheCloseIsRefused) {
  // Refused at first, so that losing the page leads to a new window and not to the end of the
  // shell.
  backend.allowClose(false);
  const std::string cookie = session();
  {
    test::WsClient ws(port, cookie, origin());
    ASSERT_TRUE(ws.open);
    ws.close();
  }
  // The five seconds are just an upper limit; the request is due about 100 ms after the socket has
  // gone.
  ASSERT_TRUE(backend.waitForCloseRequests(1, 5s));
  // The first opening was in SetUp, so the second is the one that follows the refused close.
  ASSERT_TRUE(window.waitForOpens(2, 5s)) << "the page is opened again";
  EXPECT_NE(window.addresses().back(), window.addresses().front()) << "a new secret each time";

  backend.allowClose(true);
  {
    // The cookie from before the reopening is still good: a new secret does not end the existing
    // session.
    test::WsClient first(port, cookie, origin());
    ASSERT_TRUE(first.open);
    first.close();
    test::WsClient second(port, cookie, origin());  // a reload: back within the grace time
    ASSERT_TRUE(second.open);
    // Four times the grace time. Had the first socket's end still been counting although the
    // second one is open, a further close request would have come by now.
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(backend.closeRequests(), 1) << "a reload is not a closed window";
    // Now no socket is left, and this time the close is allowed.
    second.close();
  }
  ASSERT_TRUE(backend.waitForCloseRequests(2, 5s));
  EXPECT_EQ(shell->run(), 0);
  // Still two openings: after a granted close the shell ends and does not bring the page back.
  EXPECT_EQ(window.addresses().size(), 2u);
}

}  // namespace
}  // namespace tesmarind
