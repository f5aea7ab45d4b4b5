/*
 * Runs a small HTTP proxy on loopback that turns each CONNECT into a tunnel through a SOCKS proxy.
 * startSocksBridge binds a port picked by the system and starts the accepting thread, which hands
 * each connection of this process to a detached thread running serve. serve reads the request,
 * connects to the proxy, does the SOCKS handshake and only then answers 200 and copies bytes both
 * ways. A tunnel gets its own socket and its own copy of the proxy settings and uses nothing of
 * the Bridge, so it may outlive it.
 */
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "common/handles_win.hpp"
#include "common/thread_start.hpp"
#include "net/bounded_call.hpp"
#include "net/network_limits.hpp"
#include "net/socks_bridge_win.hpp"

namespace tesmarind {
namespace {

// Limits each single recv while the CONNECT head and the SOCKS replies are read; serve lifts it
// before relaying.
constexpr DWORD kHandshakeMs = 30000;

bool winsockReady() {
  // The static initialiser runs once even when several threads arrive together, and a failure is
  // remembered as well.
  static const bool ready = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}

void setReceiveTimeout(SOCKET s, DWORD ms) {
  // Winsock takes this option as a DWORD in milliseconds; 0 means no limit.
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
}

// send may accept fewer bytes than offered, so it is repeated with the remainder. False means the
// connection is unusable, possibly after a part was sent.
bool sendAll(SOCKET s, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const int n = send(s, p, static_cast<int>(size), 0);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool sendAll(SOCKET s, const std::string& text) { return sendAll(s, text.data(), text.size()); }

bool receiveExactly(SOCKET s, unsigned char* out, std::size_t size) {
  while (size > 0) {
    const int n = recv(s, reinterpret_cast<char*>(out), static_cast<int>(size), 0);
    // Covers an error, a timeout and a peer that closed early; out may then be partly filled.
    if (n <= 0) return false;
    out += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The owning process of the loopback connection from `peer` to `bridgePort`;
// 0 when the table does not (yet) show it.
DWORD owningProcess(const sockaddr_in& peer, std::uint16_t bridgePort) {
  std::vector<unsigned char> buffer(16384);
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD rc = GetExtendedTcpTable(buffer.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
    if (rc == ERROR_INSUFFICIENT_BUFFER) {
      // The table can grow again before the next call, hence the spare 4096 bytes and the limited
      // number of attempts.
      buffer.resize(size + 4096);
      continue;
    }
    if (rc != NO_ERROR) return 0;
    const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
      const MIB_TCPROW_OWNER_PID& row = table->table[i];
      // Looks for the peer's end of the connection, whose remote port is the bridge's. The
      // bridge's own end is a mirrored row that would name this process whoever connected. The
      // table holds ports in network byte order, so sin_port is compared as it is and bridgePort
      // goes through htons.
      if (row.dwLocalAddr == peer.sin_addr.s_addr && static_cast<u_short>(row.dwLocalPort) == peer.sin_port &&
          static_cast<u_short>(row.dwRemotePort) == htons(bridgePort))
        return row.dwOwningPid;
    }
    return 0;
  }
  return 0;
}

// True when the peer of `client` (a loopback connection to `bridgePort`)
// belongs to this process. A connection just accepted may take a moment to
// appear in the table with its owner, so an unknown owner is asked again.
bool fromThisProcess(SOCKET client, std::uint16_t bridgePort) {
  sockaddr_in peer{};
  int len = sizeof peer;
  if (getpeername(client, reinterpret_cast<sockaddr*>(&peer), &len) != 0) return false;
  // 25 attempts 20 ms apart give the table about half a second; a connection whose owner is still
  // unknown then is refused.
  for (int attempt = 0; attempt < 25; ++attempt) {
    const DWORD owner = owningProcess(peer, bridgePort);
    // A known owner settles it at once, whether it is this process or another.
    if (owner != 0) return owner == GetCurrentProcessId();
    Sleep(20);
  }
  return false;
}

struct Address {
  sockaddr_storage storage{};
  int length = 0;
  int family = 0;
};

// The stream addresses of host (and port; 0 for none). The system's lookup
// has no time limit of its own, so it runs on a thread of its own and is
// waited for at most as long as a connection; none when it fails, takes
// longer or cannot be started.
std::vector<Address> lookUp(const std::string& host, std::uint16_t port, int family) {
  // The values are captured by copy because the lookup may still be running after this function
  // has given up and returned.
  auto found = callWithin<std::vector<Address>>(nameLookupLimit, [host, port, family] {
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    std::vector<Address> out;
    if (getaddrinfo(host.c_str(), port != 0 ? service.c_str() : nullptr, &hints, &list) != 0) return out;
    for (addrinfo* a = list; a != nullptr; a = a->ai_next) {
      // Keeps the copy below within the storage.
      if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
      Address address;
      std::memcpy(&address.storage, a->ai_addr, a->ai_addrlen);
      address.length = static_cast<int>(a->ai_addrlen);
      address.family = a->ai_family;
      out.push_back(address);
    }
    freeaddrinfo(list);
    return out;
  });
  // A failure and a timeout both become an empty list, so callers simply find no address to try.
  return found ? std::move(*found) : std::vector<Address>{};
}

// Connects to host:port (host without brackets); the lookup and then all the
// attempts together are each bounded by their time limit.
UniqueSocket connectTo(const std::string& host, std::uint16_t port, int family = AF_UNSPEC) {
  const auto addresses = lookUp(host, port, family);
  // Starts after the lookup, so a slow resolver takes nothing from the connecting time; together
  // they can last 30 seconds.
  const auto deadline = std::chrono::steady_clock::now() + connectLimit;
  for (const Address& a : addresses) {
    // The deadline is shared: if the first address fails after 4 seconds, the next one has 11
    // left.
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    UniqueSocket s(socket(a.family, SOCK_STREAM, IPPROTO_TCP));
    if (!s) continue;
    // Makes connect return at once, so that the select below can bound the wait; a blocking
    // connect would follow the system's own limit.
    u_long nonBlocking = 1;
    ioctlsocket(s.get(), FIONBIO, &nonBlocking);
    connect(s.get(), reinterpret_cast<const sockaddr*>(&a.storage), a.length);
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s.get(), &writable);
    // Winsock reports a failed connect in this set and not as writable. Without it a refused
    // address would use up all the remaining time.
    FD_SET(s.get(), &failed);
    // Splits microseconds into seconds and the remainder: 14250000 becomes 14 and 250000.
    timeval limit{static_cast<long>(left.count() / 1000000), static_cast<long>(left.count() % 1000000)};
    if (select(0, nullptr, &writable, &failed, &limit) == 1 && FD_ISSET(s.get(), &writable)) {
      // The later helpers expect blocking calls: sendAll and receiveExactly would take "would
      // block" for a failure.
      u_long blocking = 0;
      ioctlsocket(s.get(), FIONBIO, &blocking);
      return s;
    }
  }
  return UniqueSocket();
}

// Turns "[::1]" into "::1", the form getaddrinfo and inet_pton accept; other hosts are returned
// unchanged.
std::string stripBrackets(const std::string& host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
  return host;
}

// Resolves a name here, for SOCKS4 and SOCKS5 without remote resolution.
bool resolveLocally(const std::string& host, int family, std::vector<unsigned char>& address) {
  // Takes the first IPv4 or IPv6 address found. The caller tells them apart by the length, 4 or 16
  // bytes.
  for (const Address& a : lookUp(host, 0, family)) {
    if (a.family == AF_INET) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(&a.storage);
      address.assign(reinterpret_cast<const unsigned char*>(&in->sin_addr),
                     reinterpret_cast<const unsigned char*>(&in->sin_addr) + 4);
      return true;
    }
    if (a.family == AF_INET6) {
      const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&a.storage);
      address.assign(reinterpret_cast<const unsigned char*>(&in6->sin6_addr),
                     reinterpret_cast<const unsigned char*>(&in6->sin6_addr) + 16);
      return true;
    }
  }
  return false;
}

// Asks the SOCKS proxy on `s` for a tunnel to host:port.
bool socksHandshake(SOCKET s, ProxyKind kind, const std::string& host, std::uint16_t port) {
  // The port goes out high byte first: 443 is sent as 1, 187.
  const unsigned char portHi = static_cast<unsigned char>(port >> 8), portLo = static_cast<unsigned char>(port);
  if (kind == ProxyKind::Socks4 || kind == ProxyKind::Socks4a) {
    // Version 4, command 1 (connect), then the port, which SOCKS4 places before the address.
    std::vector<unsigned char> request{4, 1, portHi, portLo};
    std::vector<unsigned char> ip;
    if (kind == ProxyKind::Socks4) {
      if (!resolveLocally(host, AF_INET, ip)) return false;
      request.insert(request.end(), ip.begin(), ip.end());
      request.push_back(0);  // empty user id
    } else {
      request.insert(request.end(), {0, 0, 0, 1, 0});
      request.insert(request.end(), host.begin(), host.end());
      request.push_back(0);
    }
    unsigned char reply[8];
    // The whole 8-byte reply is read so that nothing of it is left for the relay; 0x5A in the
    // second byte means granted.
    return sendAll(s, request.data(), request.size()) && receiveExactly(s, reply, 8) && reply[1] == 0x5A;
  }
  // Version 5, one method offered, method 0. The proxy has to choose exactly that one, since no
  // other is implemented here.
  const unsigned char greeting[] = {5, 1, 0};  // no authentication
  unsigned char chosen[2];
  if (!sendAll(s, greeting, sizeof greeting) || !receiveExactly(s, chosen, 2) || chosen[0] != 5 || chosen[1] != 0)
    return false;
  std::vector<unsigned char> request{5, 1, 0};
  std::vector<unsigned char> address;
  in_addr v4{};
  in6_addr v6{};
  const std::string bare = stripBrackets(host);
  // Literal addresses are sent as addresses for both SOCKS5 kinds, so no name lookup is made for
  // them. The pushed 1 and 4 are the protocol's types for IPv4 and IPv6.
  if (inet_pton(AF_INET, bare.c_str(), &v4) == 1) {
    request.push_back(1);
    request.insert(request.end(), reinterpret_cast<unsigned char*>(&v4), reinterpret_cast<unsigned char*>(&v4) + 4);
  } else if (inet_pton(AF_INET6, bare.c_str(), &v6) == 1) {
    request.push_back(4);
    request.insert(request.end(), reinterpret_cast<unsigned char*>(&v6), reinterpret_cast<unsigned char*>(&v6) + 16);
  } else if (kind == ProxyKind::Socks5) {
    if (!resolveLocally(bare, AF_UNSPEC, address)) return false;
    request.push_back(address.size() == 4 ? 1 : 4);
    request.insert(request.end(), address.begin(), address.end());
  } else {
    // The length has a single byte on the wire: "a.example" is sent as 3, 9 and its nine
    // characters.
    if (bare.size() > 255) return false;
    request.push_back(3);
    request.push_back(static_cast<unsigned char>(bare.size()));
    request.insert(request.end(), bare.begin(), bare.end());
  }
  request.push_back(portHi);
  request.push_back(portLo);
  unsigned char head[4];
  if (!sendAll(s, request.data(), request.size()) || !receiveExactly(s, head, 4) || head[0] != 5 || head[1] != 0)
    return false;
  // The reply ends with an address and a 2-byte port. Their values are not used, but they must be
  // read completely, or they would reach the client as the first bytes of the tunnel. An IPv4
  // reply leaves 4 + 2 = 6 bytes, a name its own length plus 2.
  std::size_t rest = 2;
  if (head[3] == 1)
    rest += 4;
  else if (head[3] == 4)
    rest += 16;
  else if (head[3] == 3) {
    unsigned char n;
    if (!receiveExactly(s, &n, 1)) return false;
    rest += n;
  } else {
    return false;
  }
  std::vector<unsigned char> skip(rest);
  return receiveExactly(s, skip.data(), rest);
}

// Copies bytes both ways until either side closes.
void relay(SOCKET a, SOCKET b) {
  std::vector<char> buffer(65536);
  for (;;) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(a, &readable);
    FD_SET(b, &readable);
    // Has no timeout, so an idle tunnel stays open until one side closes or fails.
    if (select(0, &readable, nullptr, nullptr, nullptr) <= 0) return;
    // One buffer is enough for both directions because each chunk is sent completely before the
    // next recv.
    for (SOCKET from : {a, b}) {
      if (!FD_ISSET(from, &readable)) continue;
      const int n = recv(from, buffer.data(), static_cast<int>(buffer.size()), 0);
      if (n <= 0 || !sendAll(from == a ? b : a, buffer.data(), static_cast<std::size_t>(n))) return;
    }
  }
}

// One WinHTTP connection: read its CONNECT, open the SOCKS tunnel, relay.
void serve(UniqueSocket client, ProxyServer socks) {
  setReceiveTimeout(client.get(), kHandshakeMs);
  std::string head;
  char c;
  // Reads one byte at a time so as to stop exactly after the blank line; whatever follows belongs
  // to the tunnel and is left for relay. The size limit bounds the memory a client can claim.
  while (head.size() < 8192 && !head.ends_with("\r\n\r\n")) {
    if (recv(client.get(), &c, 1, 0) != 1) return;
    head += c;
  }
  const std::string bad = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  if (!head.starts_with("CONNECT ")) return void(sendAll(client.get(), bad));
  // 8 is the length of "CONNECT ". For "CONNECT a.example:443 HTTP/1.1" the next space is at 21,
  // and the target is "a.example:443".
  const auto targetEnd = head.find(' ', 8);
  const std::string target = head.substr(8, targetEnd - 8);
  // The last colon is the one before the port, so "[::1]:443" gives the host "[::1]".
  const auto colon = target.rfind(':');
  if (targetEnd == std::string::npos || colon == std::string::npos) return void(sendAll(client.get(), bad));
  const std::string host = target.substr(0, colon);
  // Text without leading digits yields 0, which is refused along with ports that are too large.
  const unsigned long port = std::strtoul(target.c_str() + colon + 1, nullptr, 10);
  if (port == 0 || port > 65535) return void(sendAll(client.get(), bad));

  UniqueSocket upstream = connectTo(stripBrackets(socks.host), socks.port);
  if (!upstream) return void(sendAll(client.get(), bad));
  setReceiveTimeout(upstream.get(), kHandshakeMs);
  if (!socksHandshake(upstream.get(), socks.kind, host, static_cast<std::uint16_t>(port)))
    return void(sendAll(client.get(), bad));
  // A working tunnel may be silent for longer than a handshake may, so both limits go before the
  // relay.
  setReceiveTimeout(client.get(), 0);
  setReceiveTimeout(upstream.get(), 0);
  // Sent only once the SOCKS tunnel stands, because the client starts using the connection as soon
  // as it sees the 200.
  if (!sendAll(client.get(), "HTTP/1.1 200 Connection Established\r\n\r\n")) return;
  relay(client.get(), upstream.get());
}

class Bridge final : public SocksBridge {
 public:
  Bridge(UniqueSocket listener, std::uint16_t port, ProxyServer socks, ThreadStarter threads)
      : listener_(std::move(listener)), port_(port), socks_(std::move(socks)), threads_(std::move(threads)) {}
  ~Bridge() override {
    // The accepting thread uses this object's members, so it has to end before they are destroyed.
    // It is not joinable when start() failed.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // Starts the accepting thread; false when none could be had.
  bool start() {
    auto thread = threads_([this] { acceptLoop(); });
    if (!thread) return false;
    thread_ = std::move(*thread);
    return true;
  }
  std::uint16_t port() const override { return port_; }

 private:
  // Polls so that the destructor can stop it (closing a socket does not wake
  // a blocked accept everywhere).
  void acceptLoop() {
    while (!stop_) {
      fd_set readable;
      FD_ZERO(&readable);
      FD_SET(listener_.get(), &readable);
      // 200000 microseconds: an idle loop looks at stop_ five times a second, so the destructor
      // waits about 0.2 seconds at most for it.
      timeval tick{0, 200000};
      if (select(0, &readable, nullptr, nullptr, &tick) != 1) continue;
      UniqueSocket client(accept(listener_.get(), nullptr, nullptr));
      if (!client) continue;
      if (!fromThisProcess(client.get(), port_)) continue;  // closed unanswered
      // No thread for this tunnel: the dropped work closes the connection,
      // and WinHTTP reports it.
      (void)startDetached(threads_, [client = std::move(client), socks = socks_]() mutable {
        serve(std::move(client), std::move(socks));
      });
    }
  }

  UniqueSocket listener_;
  std::uint16_t port_;
  ProxyServer socks_;
  ThreadStarter threads_;
  // Written by the destroying thread while the accepting thread reads it, hence atomic.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

Result<std::unique_ptr<SocksBridge>, std::string> startSocksBridge(const ProxyServer& socks,
                                                                   const ThreadStarter& threads) {
  if (!winsockReady()) return std::unexpected(std::string("socks bridge: Winsock is not available"));
  UniqueSocket listener(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port; getsockname below writes the chosen one back into
  // address.
  address.sin_port = 0;
  int len = sizeof address;
  if (!listener || bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener.get(), 16) != 0 || getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &len) != 0)
    return std::unexpected("socks bridge: cannot listen on loopback (os error " + std::to_string(WSAGetLastError()) +
                           ")");
  auto bridge = std::make_unique<Bridge>(std::move(listener), ntohs(address.sin_port), socks, threads);
  // The bridge is destroyed on this return, which closes the listener; there is no thread to join.
  if (!bridge->start()) return std::unexpected(std::string("socks bridge: no thread to accept connections"));
  return bridge;
}

}  // namespace tesmarind
