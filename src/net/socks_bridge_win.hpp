// A loopback CONNECT-to-SOCKS bridge: WinHTTP speaks only to HTTP proxies,
// so for a SOCKS proxy the client points WinHTTP at this bridge, which answers
// each CONNECT by opening the tunnel through the SOCKS proxy. TLS stays end to
// end inside the tunnel. Only connections from this process are served (the
// peer's owning process is checked). The bridge owns a listening thread; each
// tunnel runs on a detached thread of its own and ends with its connection.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "common/result.hpp"
#include "common/thread_start.hpp"
#include "net/proxy_env.hpp"

namespace tesmarind {

class SocksBridge {
 public:
  virtual ~SocksBridge() = default;
  virtual std::uint16_t port() const = 0;  // on 127.0.0.1
};

// Starts listening; the error text says why it could not (no thread for
// accepting included). A tunnel that gets no thread closes its connection.
Result<std::unique_ptr<SocksBridge>, std::string> startSocksBridge(const ProxyServer& socks,
                                                                   const ThreadStarter& threads = startThread);

}  // namespace tesmarind
