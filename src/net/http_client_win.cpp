#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <utility>

#include "common/handles_win.hpp"
#include "common/system_error.hpp"
#include "common/wide_win.hpp"
#include "net/http_client_win.hpp"
#include "net/network_limits.hpp"
#include "net/socks_bridge_win.hpp"
#include "net/winhttp_companions_win.hpp"

namespace tesmarind {
namespace {

// Body reads have no limit of their own (the 60-second no-data rule is the
// receiver's); this only lets a pump thread end some time after its stalled
// connection was given up, since a blocked read cannot be woken.
constexpr int kBodyReadMs = 180000;
// Applied to each session separately, so direct and proxied connections are counted apart.
constexpr DWORD kConnectionsPerHost = 3;

// WinHTTP's own codes have no system message everywhere; these are ours.
std::string describe(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
      return "timed out";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return "host name not resolved";
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return "cannot connect";
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return "connection reset";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      return "invalid server response";
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
      return "TLS failure: the server's certificate or TLS handshake was refused";
    case ERROR_WINHTTP_OPERATION_CANCELLED:
      return "cancelled";
    default: {
      const std::string text = systemErrorText(code);
      // systemErrorText already ends in " (os error N)"; keep only its message.
      const auto at = text.rfind(" (os error ");
      // A text "Access is denied. (os error 5)" is cut to "Access is denied."; a text without the
      // suffix, or with nothing before it, becomes "request failed".
      return at == std::string::npos || at == 0 ? "request failed" : text.substr(0, at);
    }
  }
}

// Joins the step, its meaning and the code: "connecting to a.example: timed out (os error 12002)".
// The code is added here for every case, which is why describe cuts it from system texts.
std::string errorText(std::string_view what, DWORD code) {
  return std::string(what) + ": " + describe(code) + " (os error " + std::to_string(code) + ")";
}

class WinHttpBody final : public BodyStream {
 public:
  WinHttpBody(UniqueInternet connect, UniqueInternet request)
      : connect_(std::move(connect)), request_(std::move(request)) {}

  Result<std::size_t, BodyReadError> read(std::span<std::byte> buffer) override {
    // Ask what has arrived first: a plain read may wait until the whole
    // buffer is filled, which would hide a stall behind a half-full chunk.
    DWORD available = 0;
    // Waits until some data has arrived or the body has ended, then tells how much can be read
    // without waiting.
    if (!WinHttpQueryDataAvailable(request_.get(), &available))
      return std::unexpected(BodyReadError{errorText("reading the response", GetLastError()), false});
    // Success with nothing available is WinHTTP's sign for the end of the body.
    if (available == 0) return 0;
    DWORD n = 0;
    // The minimum is taken before narrowing, so a huge buffer cannot be truncated: 65536 bytes of
    // room with 1200 available asks for 1200. The buffer must not be empty, as a read of 0 bytes
    // would look like the end.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), available));
    if (!WinHttpReadData(request_.get(), buffer.data(), want, &n))
      return std::unexpected(BodyReadError{errorText("reading the response", GetLastError()), false});
    return static_cast<std::size_t>(n);
  }

 private:
  UniqueInternet connect_;  // declared first, closed last
  UniqueInternet request_;
};

// Asks twice: the first call has no buffer and is expected to fail while reporting the size, the
// second fetches the text. A header that is absent fails with another error and gives nullopt.
std::optional<std::wstring> queryString(HINTERNET request, DWORD query) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::nullopt;
  // Sizes are in bytes. For "42" the first call reports 6, terminator included, so three
  // characters are allocated; the second sets 4, and the resize drops the terminator.
  std::wstring value(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size, WINHTTP_NO_HEADER_INDEX))
    return std::nullopt;
  value.resize(size / sizeof(wchar_t));
  return value;
}

std::optional<std::uint64_t> decimal(const std::wstring& text) {
  // The largest 64-bit value has 20 digits, so longer texts are refused at once.
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::uint64_t value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - L'0');
    // Tested before multiplying, so the value cannot wrap. After 1844674407370955161 a digit 5
    // still fits and gives the maximum, while a 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Visible ASCII, spaces and tabs only; anything else means no usable Location.
std::optional<std::string> visibleAscii(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) {
    if (!(c == L'\t' || (c >= 0x20 && c <= 0x7E))) return std::nullopt;
    out += static_cast<char>(c);
  }
  return out;
}

class WinHttpClient final : public HttpAccess {
 public:
  explicit WinHttpClient(ProxySettings proxy) : proxy_(std::move(proxy)) {}

  // Builds the sessions; the text says why it could not.
  std::optional<std::string> open() {
    // Needed even with a proxy configured, because hosts on the bypass list use it.
    direct_ = openSession(L"");
    if (!direct_.get()) return errorText("starting WinHTTP", GetLastError());
    // proxied_ stays empty here, and getParsed then sends every request directly.
    if (!proxy_.proxy) return std::nullopt;
    std::string address = proxy_.proxy->host + ":" + std::to_string(proxy_.proxy->port);
    if (proxy_.proxy->kind != ProxyKind::Http) {
      auto bridge = startSocksBridge(*proxy_.proxy);
      if (!bridge) return bridge.error();
      // Kept as a member because the proxied session needs the bridge's port to answer for as long
      // as it is used.
      bridge_ = std::move(*bridge);
      address = "127.0.0.1:" + std::to_string(bridge_->port());
    }
    // The plain "host:port" form: WinHTTP uses it for every scheme (CONNECT for https).
    proxied_ = openSession(toWide(address));
    if (!proxied_.get()) return errorText("starting WinHTTP", GetLastError());
    return std::nullopt;
  }

  Result<HttpResponse, FetchError> get(std::string_view url) override {
    auto parsed = parseUrl(url);
    if (!parsed) return std::unexpected(fetch::Network{"not an http(s) URL"});
    return getParsed(*parsed);
  }

  Result<HttpResponse, FetchError> getParsed(const Url& url) override {
    loadWinHttpCompanions();
    const bool viaProxy = proxied_.get() && !bypassesProxy(proxy_, url.host, url.effectivePort());
    HINTERNET session = viaProxy ? proxied_.get() : direct_.get();
    std::wstring host = toWide(url.host);
    if (host.size() >= 2 && host.front() == L'[') host = host.substr(1, host.size() - 2);
    UniqueInternet connect(WinHttpConnect(session, host.c_str(), url.effectivePort(), 0));
    if (!connect.get()) return network("connecting to " + url.host);
    const DWORD flags = WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY |
                        (url.scheme == "https" ? WINHTTP_FLAG_SECURE : 0);
    UniqueInternet request(WinHttpOpenRequest(connect.get(), L"GET", toWide(url.pathAndQuery()).c_str(), nullptr,
                                              WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
    if (!request.get()) return network("requesting " + url.host);
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
    DWORD headLimit = static_cast<DWORD>(sessionTimeouts.receiveMs);
    WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headLimit, sizeof headLimit);
    // Set before the request: Wine puts the body's read limit on the socket
    // when the head has arrived, and a later change does not reach it.
    DWORD bodyLimit = kBodyReadMs;
    WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_TIMEOUT, &bodyLimit, sizeof bodyLimit);
    if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
      return network("sending the request to " + url.host);
    if (!WinHttpReceiveResponse(request.get(), nullptr)) return network("waiting for " + url.host);

    HttpResponse response;
    DWORD status = 0, size = sizeof status;
    if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX) ||
        status > 0xFFFF)
      return network("reading the response of " + url.host);
    response.status = static_cast<std::uint16_t>(status);
    if (auto length = queryString(request.get(), WINHTTP_QUERY_CONTENT_LENGTH))
      response.contentLength = decimal(*length);
    if (auto location = queryString(request.get(), WINHTTP_QUERY_LOCATION)) response.location = visibleAscii(*location);
    response.body = std::make_unique<WinHttpBody>(std::move(connect), std::move(request));
    return response;
  }

 private:
  // Reads the thread's last error, so it has to be called right after the WinHTTP call that
  // failed.
  static Result<HttpResponse, FetchError> network(const std::string& what) {
    return std::unexpected(fetch::Network{errorText(what, GetLastError())});
  }

  UniqueInternet openSession(const std::wstring& proxy) {
    const std::wstring agent = toWide(userAgent);
    UniqueInternet session(proxy.empty() ? WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY,
                                                       WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0)
                                         : WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy.c_str(),
                                                       WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session.get()) return session;
    // Resolve and connect 15 s each; send and response head 30 s.
    const auto& t = sessionTimeouts;
    WinHttpSetTimeouts(session.get(), t.resolveMs, t.connectMs, t.sendMs, t.receiveMs);
    DWORD perHost = kConnectionsPerHost;
    WinHttpSetOption(session.get(), WINHTTP_OPTION_MAX_CONNS_PER_SERVER, &perHost, sizeof perHost);
    DWORD perHost10 = kConnectionsPerHost;
    WinHttpSetOption(session.get(), WINHTTP_OPTION_MAX_CONNS_PER_1_0_SERVER, &perHost10, sizeof perHost10);
    return session;
  }

  ProxySettings proxy_;
  std::unique_ptr<SocksBridge> bridge_;  // outlives the proxied session (declared first)
  UniqueInternet direct_;
  UniqueInternet proxied_;
};

// A client that could not be built answers every request with why.
class BrokenClient final : public HttpAccess {
 public:
  explicit BrokenClient(std::string why) : why_(std::move(why)) {}
  // The inherited getParsed ends up here too, so both ways of asking give the stored reason.
  Result<HttpResponse, FetchError> get(std::string_view) override { return std::unexpected(fetch::Network{why_}); }

 private:
  std::string why_;
};

// A variable's value when it is set and valid UTF-16.
std::optional<std::string> environmentValue(std::string_view name) {
  const std::wstring wide = toWide(name);
  // Without a buffer the call returns the size including the terminator, or 0 when the variable is
  // not set.
  const DWORD size = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  const DWORD n = GetEnvironmentVariableW(wide.c_str(), value.data(), size);
  // For "abc" size is 4 and n is 3. An empty value gives n 0 and counts as not set, and so does
  // one that grew between the two calls.
  if (n == 0 || n >= size) return std::nullopt;
  value.resize(n);
  for (std::size_t i = 0; i < value.size(); ++i) {
    const wchar_t c = value[i];
    // A high surrogate followed by a low one is a valid pair and is skipped as a whole; either
    // half alone refuses the value.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < value.size() && value[i + 1] >= 0xDC00 && value[i + 1] <= 0xDFFF) {
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      return std::nullopt;
    }
  }
  return fromWide(value);
}

}  // namespace

ProxySettings proxySettingsFromProcessEnvironment() { return proxyFromEnvironment(environmentValue); }

std::unique_ptr<HttpAccess> buildHttpClient(const ProxySettings& proxy) {
  auto client = std::make_unique<WinHttpClient>(proxy);
  // Callers get a usable pointer either way; a failed start shows up as a Network error on each
  // request.
  if (auto why = client->open()) return std::make_unique<BrokenClient>(*why);
  return client;
}

std::unique_ptr<HttpAccess> buildHttpClient() { return buildHttpClient(proxySettingsFromProcessEnvironment()); }

}  // namespace tesmarind
