// The bridge without threads to spare: no accepting thread is a start error,
// no tunnel thread closes that one connection unanswered. Needs no proxy: a
// refused tunnel never reaches it.
#include "net/socks_bridge_win.hpp"

#include <winsock2.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "doubles/refusing_threads.hpp"

namespace tesmarind {
namespace {

const ProxyServer unusedProxy{ProxyKind::Socks5h, "127.0.0.1", 9};

TEST(SocksBridgeThreads, NoAcceptingThreadIsAStartError) {
  auto asked = std::make_shared<std::atomic<int>>(0);
  const auto bridge = startSocksBridge(unusedProxy, test::refusingThreads(asked));
  ASSERT_FALSE(bridge);
  EXPECT_EQ(bridge.error(), "socks bridge: no thread to accept connections");
  EXPECT_EQ(asked->load(), 1);
}

TEST(SocksBridgeThreads, NoTunnelThreadClosesThatConnection) {
  // The accepting thread is granted; every tunnel after it is refused.
  auto asked = std::make_shared<std::atomic<int>>(0);
  const ThreadStarter firstOnly = [asked](ThreadWork work) -> std::optional<std::thread> {
    if (asked->fetch_add(1) == 0) return startThread(std::move(work));
    return std::nullopt;
  };
  auto bridge = startSocksBridge(unusedProxy, firstOnly);
  ASSERT_TRUE(bridge) << bridge.error();

  for (int round = 0; round < 2; ++round) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(s, INVALID_SOCKET);
    DWORD limitMs = 10000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limitMs), sizeof limitMs);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons((*bridge)->port());
    ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    const std::string request = "CONNECT releases.tesmarind.test:443 HTTP/1.1\r\n\r\n";
    send(s, request.data(), static_cast<int>(request.size()), 0);
    char reply[64] = {};
    const int n = recv(s, reply, sizeof reply, 0);
    const int error = n < 0 ? WSAGetLastError() : 0;
    closesocket(s);
    // Closed (or reset) at once, not left waiting for the receive limit.
    EXPECT_TRUE(n == 0 || (n < 0 && error != WSAETIMEDOUT)) << "round " << round << ": " << n << " " << error;
  }
  EXPECT_EQ(asked->load(), 3) << "each connection asked for a thread; the bridge kept accepting";
}

}  // namespace
}  // namespace tesmarind
