// The HTTP client on WinHTTP (Secure Channel TLS, the system's trusted roots).
// Every client: User-Agent "TesmarindSetup/0.1.0", 15 s to resolve the host
// name, 15 s to connect, 30 s to the response head, no redirects followed, no
// decompression, every status a response, proxy from the environment read when
// the client is built. A client may be used from several threads at once.
#pragma once
#include <memory>

#include "net/http_access.hpp"
#include "net/proxy_env.hpp"

namespace tesmarind {

std::unique_ptr<HttpAccess> buildHttpClient();
// With explicit proxy settings instead of the environment's.
std::unique_ptr<HttpAccess> buildHttpClient(const ProxySettings& proxy);

// The proxy settings of this process's environment (ignores variables that
// are not valid UTF-16).
ProxySettings proxySettingsFromProcessEnvironment();

}  // namespace tesmarind
