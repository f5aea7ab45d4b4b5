#include "curl_http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "common/ascii.hpp"
#include "common/utf.hpp"
#include "net/network_limits.hpp"

namespace tesmarind::feedtool {
namespace {

using Clock = std::chrono::steady_clock;

// The idle-connection pool shared by every request of one client (libcurl's
// share interface needs a lock per data kind).
class SharedPool {
 public:
  SharedPool() : share_(curl_share_init()) {
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &SharedPool::lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &SharedPool::unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  ~SharedPool() { curl_share_cleanup(share_); }
  SharedPool(const SharedPool&) = delete;
  SharedPool& operator=(const SharedPool&) = delete;
  CURLSH* get() const { return share_; }

 private:
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<SharedPool*>(self)->locks_[index(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<SharedPool*>(self)->locks_[index(data)].unlock();
  }
  static std::size_t index(curl_lock_data data) { return static_cast<std::size_t>(data) % kLocks; }

  static constexpr std::size_t kLocks = 8;
  CURLSH* share_;
  std::mutex locks_[kLocks];
};

struct ClientState {
  explicit ClientState(CurlClientOptions o) : options(std::move(o)) {}
  CurlClientOptions options;
  SharedPool pool;
};

// The header value of `name` in one header line ("Name: value\r\n"), trimmed.
std::optional<std::string> headerValue(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':') return std::nullopt;
  if (asciiLowered(line.substr(0, name.size())) != name) return std::nullopt;
  std::string_view value = line.substr(name.size() + 1);
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.remove_suffix(1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  return std::string(value);
}

// One transfer: its easy and multi handles, the head as it arrives and the
// body bytes not yet read. Owned by the response's body once the head is in.
class Transfer {
 public:
  explicit Transfer(std::shared_ptr<ClientState> state)
      : state_(std::move(state)), easy_(curl_easy_init()), multi_(curl_multi_init()) {}
  ~Transfer() {
    if (added_) curl_multi_remove_handle(multi_, easy_);
    curl_easy_cleanup(easy_);
    curl_multi_cleanup(multi_);
  }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Sets up the request and runs it until the head of the final response is in.
  Result<HttpResponse, FetchError> start(const Url& url, std::unique_ptr<Transfer> self);

  Result<std::size_t, BodyReadError> read(std::span<std::byte> buffer);

 private:
  static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self);
  void configure(const Url& url);
  // One round of the multi loop; false once the transfer has ended.
  bool step(int waitMs);
  std::string failureText() const;

  std::shared_ptr<ClientState> state_;
  CURL* easy_;
  CURLM* multi_;
  bool added_ = false;
  bool ended_ = false;
  CURLcode result_ = CURLE_OK;
  char errorBuffer_[CURL_ERROR_SIZE] = {};
  curl_slist* headers_ = nullptr;
  bool headDone_ = false;
  long blockStatus_ = 0;  // the status line of the header block being read
  std::optional<std::string> location_, contentLength_, contentEncoding_;
  std::string pending_;  // body bytes received and not yet read
  std::size_t pendingAt_ = 0;
  bool paused_ = false;
};

class CurlBody final : public BodyStream {
 public:
  explicit CurlBody(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
  Result<std::size_t, BodyReadError> read(std::span<std::byte> buffer) override { return transfer_->read(buffer); }

 private:
  std::unique_ptr<Transfer> transfer_;
};

std::size_t Transfer::onHeader(char* data, std::size_t size, std::size_t count, void* self) {
  auto& t = *static_cast<Transfer*>(self);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A new header block (after a 1xx): only the final one counts.
    const auto space = line.find(' ');
    t.blockStatus_ = space == std::string_view::npos ? 0 : std::atol(std::string(line.substr(space + 1, 3)).c_str());
    t.location_.reset();
    t.contentLength_.reset();
    t.contentEncoding_.reset();
  } else if (line == "\r\n" || line == "\n") {
    if (t.blockStatus_ >= 200) t.headDone_ = true;
  } else {
    for (auto [name, field] : {std::pair{"location", &t.location_}, std::pair{"content-length", &t.contentLength_},
                               std::pair{"content-encoding", &t.contentEncoding_}})
      if (auto value = headerValue(line, name)) *field = std::move(value);
  }
  return size * count;
}

std::size_t Transfer::onBody(char* data, std::size_t size, std::size_t count, void* self) {
  auto& t = *static_cast<Transfer*>(self);
  // One libcurl buffer at a time: while bytes wait to be read, the transfer
  // pauses (libcurl offers the same bytes again once it is resumed), so a
  // slow reader holds back the connection instead of growing memory.
  if (t.pendingAt_ < t.pending_.size()) {
    t.paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  t.pending_.assign(data, size * count);
  t.pendingAt_ = 0;
  return size * count;
}

void Transfer::configure(const Url& url) {
  const auto& options = state_->options;
  curl_easy_setopt(easy_, CURLOPT_URL, url.href().c_str());
  curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(easy_, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(easy_, CURLOPT_USERAGENT, std::string(userAgent).c_str());
  curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
  // No Accept-Encoding is sent and no content encoding is undone: the body
  // is the bytes the host sent, as the product sees them.
  curl_easy_setopt(easy_, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectLimit.count()));
  curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, 0L);
  curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
  if (options.caFile) curl_easy_setopt(easy_, CURLOPT_CAINFO, options.caFile->c_str());
  curl_easy_setopt(easy_, CURLOPT_SHARE, state_->pool.get());
  curl_easy_setopt(easy_, CURLOPT_MAXAGE_CONN, 15L);
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorBuffer_);
  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // libcurl would read the proxy variables by rules of its own: it is given
  // the proxy the program's rules chose, or told to use none.
  const auto& proxy = options.proxy;
  const auto port = static_cast<std::uint16_t>(url.port.value_or(443));
  if (proxy.proxy && !bypassesProxy(proxy, url.host, port)) {
    static constexpr std::pair<ProxyKind, long> kinds[] = {{ProxyKind::Http, CURLPROXY_HTTP},
                                                           {ProxyKind::Socks4, CURLPROXY_SOCKS4},
                                                           {ProxyKind::Socks4a, CURLPROXY_SOCKS4A},
                                                           {ProxyKind::Socks5, CURLPROXY_SOCKS5},
                                                           {ProxyKind::Socks5h, CURLPROXY_SOCKS5_HOSTNAME}};
    long type = CURLPROXY_HTTP;
    for (const auto& [kind, curlType] : kinds)
      if (kind == proxy.proxy->kind) type = curlType;
    curl_easy_setopt(easy_, CURLOPT_PROXY, proxy.proxy->host.c_str());
    curl_easy_setopt(easy_, CURLOPT_PROXYPORT, static_cast<long>(proxy.proxy->port));
    curl_easy_setopt(easy_, CURLOPT_PROXYTYPE, type);
    if (type == CURLPROXY_HTTP) curl_easy_setopt(easy_, CURLOPT_HTTPPROXYTUNNEL, 1L);
  } else {
    curl_easy_setopt(easy_, CURLOPT_PROXY, "");
  }
  curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, 10L);
  curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, 3L);
}

bool Transfer::step(int waitMs) {
  if (ended_) return false;
  int running = 0;
  curl_multi_perform(multi_, &running);
  int queued = 0;
  while (CURLMsg* m = curl_multi_info_read(multi_, &queued))
    if (m->msg == CURLMSG_DONE) {
      result_ = m->data.result;
      ended_ = true;
    }
  if (ended_ || running == 0) {
    ended_ = true;
    return false;
  }
  // What the caller waits for may already be here; otherwise wait for the
  // socket, or for as long as libcurl itself asks (it may hold bytes that the
  // socket no longer shows).
  if (headDone_ || pendingAt_ < pending_.size()) return true;
  long curlWaitMs = -1;
  curl_multi_timeout(multi_, &curlWaitMs);
  const int wait = curlWaitMs >= 0 && curlWaitMs < waitMs ? static_cast<int>(curlWaitMs) : waitMs;
  curl_multi_poll(multi_, nullptr, 0, wait, nullptr);
  return true;
}

std::string Transfer::failureText() const {
  return errorBuffer_[0] != '\0' ? std::string(errorBuffer_) : std::string(curl_easy_strerror(result_));
}

Result<HttpResponse, FetchError> Transfer::start(const Url& url, std::unique_ptr<Transfer> self) {
  configure(url);
  HopRecord hop{url.href(), std::nullopt, 0, url.host, {}, {}, {}, {}};
  const auto began = Clock::now();
  auto finish = [&](Result<HttpResponse, FetchError> r) {
    hop.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began);
    if (!r) hop.error = std::get<fetch::Network>(r.error()).text;
    if (state_->options.onHop) state_->options.onHop(hop);
    return r;
  };
  curl_multi_add_handle(multi_, easy_);
  added_ = true;
  std::optional<Clock::time_point> sent;
  while (!headDone_) {
    if (!step(100)) break;
    curl_off_t pretransfer = 0;
    curl_easy_getinfo(easy_, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    if (pretransfer > 0 && !sent) sent = Clock::now();
    if (sent && Clock::now() - *sent > responseHeadLimit)
      return finish(std::unexpected(
          fetch::Network{"no response head within " + std::to_string(responseHeadLimit.count() / 1000) + " s"}));
  }
  if (!headDone_)
    return finish(std::unexpected(
        fetch::Network{result_ == CURLE_OK ? "the connection closed before a response" : failureText()}));
  HttpResponse response;
  response.status = static_cast<std::uint16_t>(blockStatus_);
  hop.status = blockStatus_;
  hop.location = location_;
  hop.contentLength = contentLength_;
  hop.contentEncoding = contentEncoding_;
  if (contentLength_ && !contentLength_->empty() &&
      std::all_of(contentLength_->begin(), contentLength_->end(), isAsciiDigit) && contentLength_->size() <= 19)
    response.contentLength = std::stoull(*contentLength_);
  if (location_ && std::all_of(location_->begin(), location_->end(), [](char c) {
        return c == '\t' || (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F);
      }))
    response.location = location_;
  response.body = std::make_unique<CurlBody>(std::move(self));
  return finish(std::move(response));
}

Result<std::size_t, BodyReadError> Transfer::read(std::span<std::byte> buffer) {
  // Waits as long as the host is silent: the stall rule is the receiver's.
  while (pendingAt_ == pending_.size()) {
    if (paused_) {
      paused_ = false;
      curl_easy_pause(easy_, CURLPAUSE_CONT);  // may hand over the held bytes at once
      if (pendingAt_ < pending_.size()) break;
    }
    if (!step(1000) && pendingAt_ == pending_.size()) {
      // A body cut short of its announced length ends here as the client's
      // does: the download loop's size check then names the short count,
      // which is what a player would be told.
      if (result_ != CURLE_OK && result_ != CURLE_PARTIAL_FILE)
        return std::unexpected(BodyReadError{failureText(), false});
      return 0;
    }
  }
  const std::size_t n = std::min(buffer.size(), pending_.size() - pendingAt_);
  std::memcpy(buffer.data(), pending_.data() + pendingAt_, n);
  pendingAt_ += n;
  return n;
}

class CurlClient final : public HttpAccess {
 public:
  explicit CurlClient(CurlClientOptions options) : state_(std::make_shared<ClientState>(std::move(options))) {}

  Result<HttpResponse, FetchError> get(std::string_view url) override {
    auto parsed = parseSpecialUrl(url);
    if (!parsed) return std::unexpected(fetch::Network{"not a URL: " + std::string(url)});
    return getParsed(*parsed);
  }

  Result<HttpResponse, FetchError> getParsed(const Url& url) override {
    auto transfer = std::make_unique<Transfer>(state_);
    Transfer& t = *transfer;
    return t.start(url, std::move(transfer));
  }

 private:
  std::shared_ptr<ClientState> state_;
};

}  // namespace

std::unique_ptr<HttpAccess> buildCurlHttpClient(CurlClientOptions options) {
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)initialised;
  return std::make_unique<CurlClient>(std::move(options));
}

ProxySettings proxyFromProcessEnvironment() {
  return proxyFromEnvironment([](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value || !isValidUtf8(value)) return std::nullopt;
    return std::string(value);
  });
}

}  // namespace tesmarind::feedtool
