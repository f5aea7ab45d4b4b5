// The WinHTTP client against the test release host (started by a CTest
// fixture), reached through its CONNECT proxy or SOCKS server.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "net/body_pump.hpp"
#include "net/checked_get.hpp"
#include "common/wide_win.hpp"
#include "net/http_client_win.hpp"
#include "net/socks_bridge_win.hpp"
#include "support/probe_process_win.hpp"

namespace tesmarind {
namespace {

using namespace std::chrono_literals;

// Wine maps the Linux file system to drive Z:.
std::string statePath(const std::string& name) { return std::string("Z:") + TESMARIND_RELEASE_HOST_STATE + "/" + name; }

// Binary mode keeps line ends as they are, since the result is compared byte for byte with
// response bodies. A file that cannot be opened gives an empty string, which host() takes as "not
// running".
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Ports of the release host on this machine; 0 means that no port is known.
struct Host {
  int https = 0, untrusted = 0, connect = 0, socks = 0;
};

// Reads the port file anew on each call. The empty check comes before the parse, which would throw
// on empty text; the zeros returned then make SetUp fail with a clear message.
Host host() {
  const auto text = readFile(statePath("ports.json"));
  Host h;
  if (text.empty()) return h;
  const auto j = nlohmann::json::parse(text);
  h.https = j["https"];
  h.untrusted = j["untrusted"];
  h.connect = j["connect"];
  h.socks = j["socks"];
  return h;
}

// Log lines of the release host that mention `marker`.
std::vector<nlohmann::json> logLines(const std::string& marker) {
  std::vector<nlohmann::json> out;
  // The marker is searched in the raw line before parsing, so a marker such as "server":"connect"
  // must match the log's spelling, without a space after the colon. Lines keep the log's order, so
  // back() is the latest match.
  std::istringstream in(readFile(statePath("log.jsonl")));
  for (std::string line; std::getline(in, line);)
    if (line.find(marker) != std::string::npos) out.push_back(nlohmann::json::parse(line));
  return out;
}

// A failed request's text with the release host's last log lines, which
// tell how far a stalled request came (which proxy, tunnel or answer).
template <class Error>
std::string failed(const Error& e) {
  std::istringstream in(readFile(statePath("log.jsonl")));
  std::vector<std::string> last;
  for (std::string line; std::getline(in, line);) {
    last.push_back(line);
    // Keeps a sliding window of six lines: when the seventh is added, the first goes.
    if (last.size() > 6) last.erase(last.begin());
  }
  std::string out = text(e) + "\nthe release host's last log lines:";
  for (const auto& line : last) out += "\n  " + line;
  return out;
}

// The log holds lines of other requests too, so a test puts this marker into its URL's query and
// finds its own request by it.
std::string uniqueMarker() {
  std::random_device r;
  return "id" + std::to_string(r()) + std::to_string(GetTickCount64());
}

// Settings given this way fix the proxy in the test itself; the tests of the environment variables
// call buildHttpClient() without settings instead.
ProxySettings viaProxy(const std::string& url) { return ProxySettings{parseProxyUrl(url), {}}; }

std::string connectProxy() { return "http://127.0.0.1:" + std::to_string(host().connect); }

// Reads a whole body through the pump (bounded).
std::string readAll(HttpResponse& response) {
  // Moves the body out of the response, so it can be read only once; status and headers stay
  // usable.
  auto receiver = pumpBody(std::move(response.body));
  std::string out;
  // A read error or a time-out adds a visible mark to the bytes read so far, so a cut-off body
  // fails the caller's comparison and shows why.
  for (int i = 0; i < 10000; ++i) {
    auto m = receiver.receive(20s);
    if (auto* c = std::get_if<PumpChunk>(&m))
      out.append(reinterpret_cast<const char*>(c->bytes.data()), c->bytes.size());
    else if (std::holds_alternative<PumpEnded>(m))
      return out;
    else
      return out + "<<read error or time-out>>";
  }
  return out;
}

class HttpClientWin : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so a missing host gives one clear error
  // and not a chain of failed requests.
  void SetUp() override { ASSERT_NE(host().https, 0) << "the release host fixture is not running"; }
};

TEST_F(HttpClientWin, StatusesHeadersAndNoRedirectFollowed) {
  auto client = buildHttpClient(viaProxy(connectProxy()));
  const std::string base = "https://releases.tesmarind.test/test/";
  auto echo = client->get(base + "echo");
  ASSERT_TRUE(echo) << failed(echo.error());
  EXPECT_EQ(echo->status, 200);
  // The echo answer is JSON describing the request as the server received it, so these checks see
  // the headers really sent.
  const auto request = nlohmann::json::parse(readAll(*echo));
  EXPECT_EQ(request["headers"]["user-agent"], "TesmarindSetup/0.1.0");
  EXPECT_FALSE(request["headers"].contains("accept-encoding"));

  // Any status that arrives is a result, not an error: get() reports 404 and 500 in the same way
  // as 200.
  for (int status : {206, 304, 404, 500}) {
    auto r = client->get(base + "status/" + std::to_string(status));
    ASSERT_TRUE(r) << failed(r.error());
    EXPECT_EQ(r->status, status);
  }
  // The redirect comes back as it is, with the location still relative. Following it is left to
  // getChecked, as the installer request in the next test shows.
  auto redirect = client->get(base + "status/302?location=/elsewhere/x");
  ASSERT_TRUE(redirect);
  EXPECT_EQ(redirect->status, 302);
  EXPECT_EQ(redirect->location, "/elsewhere/x");

  // More than two pump chunks of 64 KiB (131072 bytes), so the body has to be put together from
  // several messages.
  auto bytes = client->get(base + "bytes/150000");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->contentLength, 150000u);
  EXPECT_EQ(readAll(*bytes).size(), 150000u);
}

TEST_F(HttpClientWin, CheckedRequestsFetchTheRelease) {
  auto client = buildHttpClient(viaProxy(connectProxy()));
  const std::string release = "https://releases.tesmarind.test/tesmarind/launcher/releases";
  auto feed = getChecked(*client, release + "/latest/download/latest.yml");
  ASSERT_TRUE(feed) << failed(feed.error());
  EXPECT_EQ(readAll(*feed), readFile(statePath("release/latest.yml")));
  // The installer answers with a redirect to the download domain, which is followed.
  auto installer = getChecked(*client, release + "/download/v1.2.3/Tesmarind%20Launcher%20Setup%201.2.3.exe");
  ASSERT_TRUE(installer) << failed(installer.error());
  EXPECT_EQ(readAll(*installer), readFile(statePath("installer.bin")));
}

TEST_F(HttpClientWin, StalledBodyTimesOutAtTheReceiver) {
  auto client = buildHttpClient(viaProxy(connectProxy()));
  // The stall is long enough that a loaded machine still sees the gap: the
  // first bytes may reach this loop seconds after the server sent them.
  auto r = client->get("https://releases.tesmarind.test/test/stall/1000/10");
  ASSERT_TRUE(r) << failed(r.error());
  auto receiver = pumpBody(std::move(r->body));
  std::size_t got = 0;
  // Chunk sizes are not fixed, so this collects until all 1000 bytes are in. A byte left over
  // would reach the next receive as a chunk and hide the time-out expected there.
  while (got < 1000) {
    auto m = receiver.receive(10s);
    auto* c = std::get_if<PumpChunk>(&m);
    ASSERT_TRUE(c);
    got += c->bytes.size();
  }
  EXPECT_TRUE(std::holds_alternative<PumpTimedOut>(receiver.receive(1s)));
  // A time-out does not end the stream: the same receiver goes on to deliver the rest and then the
  // end.
  auto last = receiver.receive(20s);  // the last byte after the stall
  ASSERT_TRUE(std::holds_alternative<PumpChunk>(last));
  EXPECT_TRUE(std::holds_alternative<PumpEnded>(receiver.receive(10s)));
}

TEST_F(HttpClientWin, DroppingTheReceiverClosesTheConnection) {
  auto client = buildHttpClient(viaProxy(connectProxy()));
  const std::string marker = uniqueMarker();
  auto r = client->get("https://releases.tesmarind.test/test/endless?" + marker);
  ASSERT_TRUE(r) << failed(r.error());
  {
    // The receiver lives only in this block. Leaving it drops the receiver while the body is still
    // being sent, and the endless body cannot have ended the connection by itself.
    auto receiver = pumpBody(std::move(r->body));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(std::holds_alternative<PumpChunk>(receiver.receive(10s)));
  }
  bool closed = false;
  // The pump notices the drop only at its next send and the server logs the close later still, so
  // the log is polled, with pauses adding up to 20 s at most.
  for (int i = 0; i < 200 && !closed; ++i) {
    for (const auto& line : logLines(marker)) closed = closed || line["event"] == "closed";
    if (!closed) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(closed) << "the server never saw the connection end";
}

// 30 s to the response head (WinHTTP under Wine needs its own option for it).
TEST_F(HttpClientWin, SilentServerHitsTheResponseLimit) {
  auto client = buildHttpClient(viaProxy(connectProxy()));
  const auto start = std::chrono::steady_clock::now();
  auto r = client->get("https://releases.tesmarind.test/test/silent");
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r);
  EXPECT_TRUE(std::holds_alternative<fetch::Network>(r.error())) << text(r.error());
  // One second below the limit leaves room for timer inaccuracy, while an answer that fails at
  // once is still caught.
  EXPECT_GE(waited, 29s);
  EXPECT_LE(waited, 60s);
}

TEST_F(HttpClientWin, UntrustedCertificateIsANetworkError) {
  auto client = buildHttpClient(viaProxy(connectProxy()));
  // The failure comes from get() itself, with no response to look at, and has the same Network
  // kind as a server that stays silent.
  auto r = client->get("https://untrusted.dl.tesmarind.test/test/echo");
  ASSERT_FALSE(r);
  ASSERT_TRUE(std::holds_alternative<fetch::Network>(r.error())) << text(r.error());
  EXPECT_EQ(errorKind(r.error()), "network");
}

TEST_F(HttpClientWin, HttpsProxyFromTheEnvironmentIsUsed) {
  // Set before the client is built, since buildHttpClient() without settings takes its proxy from
  // the environment.
  SetEnvironmentVariableW(L"HTTPS_PROXY", toWide(connectProxy()).c_str());
  auto client = buildHttpClient();
  const std::string marker = uniqueMarker();
  auto r = client->get("https://objects.dl.tesmarind.test/test/echo?" + marker);
  ASSERT_TRUE(r) << failed(r.error());
  EXPECT_EQ(r->status, 200);
  const auto tunnels = logLines("\"server\":\"connect\"");
  // back() on an empty vector is undefined, so the test must stop here if no tunnel was logged.
  ASSERT_FALSE(tunnels.empty());
  EXPECT_EQ(tunnels.back()["target"], "objects.dl.tesmarind.test:443");
}

TEST_F(HttpClientWin, AllProxyWinsAndSocks5IsBridged) {
  SetEnvironmentVariableW(L"HTTPS_PROXY", toWide(connectProxy()).c_str());
  SetEnvironmentVariableW(L"ALL_PROXY", toWide("socks5h://127.0.0.1:" + std::to_string(host().socks)).c_str());
  // The log may already hold tunnels from other tests, so only a count that stays the same shows
  // that the HTTP proxy was left out.
  const auto before = logLines("\"server\":\"connect\"").size();
  auto client = buildHttpClient();
  const std::string marker = uniqueMarker();
  auto r = client->get("https://objects.dl.tesmarind.test/test/echo?" + marker);
  ASSERT_TRUE(r) << failed(r.error());
  EXPECT_EQ(r->status, 200);
  EXPECT_FALSE(readAll(*r).empty());
  const auto socks = logLines("\"server\":\"socks\"");
  ASSERT_FALSE(socks.empty());
  // The SOCKS server was given the host name, not an address, so the name was not resolved on this
  // side.
  EXPECT_EQ(socks.back()["target"], "objects.dl.tesmarind.test:443");
  EXPECT_EQ(socks.back()["version"], 5);
  EXPECT_EQ(logLines("\"server\":\"connect\"").size(), before) << "the HTTP proxy was used";
}

TEST_F(HttpClientWin, Socks4aAndSocks4) {
  {
    auto client = buildHttpClient(viaProxy("socks4a://127.0.0.1:" + std::to_string(host().socks)));
    auto r = client->get("https://releases.tesmarind.test/test/status/204");
    ASSERT_TRUE(r) << failed(r.error());
    EXPECT_EQ(r->status, 204);
    // The log gives this version as the string "4a", but versions 4 and 5 as numbers.
    EXPECT_EQ(logLines("\"server\":\"socks\"").back()["version"], "4a");
  }
  {
    // SOCKS4 carries only addresses: the target is resolved here.
    auto client = buildHttpClient(viaProxy("socks4://127.0.0.1:" + std::to_string(host().socks)));
    auto r = client->get("https://localhost:" + std::to_string(host().https) + "/test/status/204");
    ASSERT_TRUE(r) << failed(r.error());
    EXPECT_EQ(r->status, 204);
    EXPECT_EQ(logLines("\"server\":\"socks\"").back()["version"], 4);
  }
}

TEST_F(HttpClientWin, NoProxyHostsAreReachedDirectly) {
  SetEnvironmentVariableW(L"HTTPS_PROXY", toWide(connectProxy()).c_str());
  const std::string url = "https://localhost:" + std::to_string(host().https) + "/test/echo?";
  // Counts the logged lines whose target is localhost on any port; the test looks at how the count
  // changes, not at its value.
  const auto tunnels = [] { return logLines("\"target\":\"localhost:").size(); };
  {
    // The control case: localhost does go through the proxy by default, so the unchanged count
    // further down can only come from NO_PROXY.
    const auto before = tunnels();
    auto r = buildHttpClient()->get(url + uniqueMarker());
    ASSERT_TRUE(r) << failed(r.error());
    EXPECT_EQ(tunnels(), before + 1) << "without NO_PROXY the proxy carries it";
  }
  // The entry that matters is the second, after a comma and a space, so the list must be split and
  // trimmed for it to match.
  SetEnvironmentVariableW(L"NO_PROXY", L"example.invalid, localhost");
  {
    const auto before = tunnels();
    const std::string marker = uniqueMarker();
    auto r = buildHttpClient()->get(url + marker);
    ASSERT_TRUE(r) << failed(r.error());
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(tunnels(), before);
    // The host logged the request itself, so it arrived although no tunnel was added.
    EXPECT_FALSE(logLines(marker).empty());
  }
}

// The bridge serves this process's connections and closes others unanswered.
TEST_F(HttpClientWin, SocksBridgeServesOnlyThisProcess) {
  auto bridge =
      startSocksBridge(ProxyServer{ProxyKind::Socks5h, "127.0.0.1", static_cast<std::uint16_t>(host().socks)});
  ASSERT_TRUE(bridge) << bridge.error();
  // The bridge listens on a local port of its own choosing and must stay alive until the second
  // process has tried it.
  const std::uint16_t port = (*bridge)->port();
  // This process: the same request the second process sends is answered.
  WSADATA data;
  // Winsock must be started before this test's own socket calls.
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  // Address and port go into the structure in network byte order.
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(port);
  ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  // The empty line ends the request head; without it the other side would wait for more headers.
  const std::string request = "CONNECT releases.tesmarind.test:443 HTTP/1.1\r\n\r\n";
  send(s, request.data(), static_cast<int>(request.size()), 0);
  // Zero-filled, and recv may write at most 63 of the 64 bytes, so the text stays terminated for
  // std::string.
  char reply[64] = {};
  const int n = recv(s, reply, sizeof reply - 1, 0);
  closesocket(s);
  // 0 would mean that the bridge closed the connection unanswered, and a negative value a socket
  // error.
  ASSERT_GT(n, 0);
  EXPECT_TRUE(std::string(reply).starts_with("HTTP/1.1 200")) << reply;
  // Another process is refused.
  EXPECT_EQ(test::runBeside(L"bridge_probe.exe", std::to_wstring(port)), 1u);
}

}  // namespace
}  // namespace tesmarind
