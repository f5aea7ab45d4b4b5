// Boost 1.74 with MinGW needs <utility> before any Asio header.
#include <utility>

#include "lib/loopback_shell.hpp"

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "lib/asset_table.hpp"
#include "lib/page_files.hpp"
#include "lib/random_token.hpp"
#include "lib/shell_gate.hpp"
#include "lib/shell_protocol.hpp"
#include "lib/shell_script.hpp"

namespace tesmarind {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using nlohmann::json;
using namespace std::chrono_literals;

// Requests are small: a request line, a few headers, no body.
constexpr std::uint32_t headerLimit = 8 * 1024;
// The page's messages are command calls with small argument objects.
constexpr std::size_t messageLimit = 64 * 1024;

// Impl keeps weak pointers to sessions and sessions call back into Impl, so the name is needed
// before either is defined.
class SocketSession;

}  // namespace

// State shared by the connections and the worker. It must live in a shared_ptr because invoke()
// takes weak_from_this(). Socket handlers and worker tasks use it by plain pointer or reference,
// which holds because shutdown() joins both threads before the owner releases it.
struct LoopbackShell::Impl : std::enable_shared_from_this<LoopbackShell::Impl> {
  Impl(const ShellConfig& config, std::string token)
      : work(asio::make_work_guard(ioc)),
        acceptor(ioc),
        graceTimer(ioc),
        assets(config.assets),
        backend(*config.backend),
        window(*config.window),
        grace(config.reconnectGrace),
        sessionToken(std::move(token)) {}

  // Declared first so that it goes last: pending handlers (and the sessions
  // they hold) are destroyed while everything else still exists.
  asio::io_context ioc;
  // Keeps ioc.run() from returning while no handler is pending.
  asio::executor_work_guard<asio::io_context::executor_type> work;
  tcp::acceptor acceptor;
  asio::steady_timer graceTimer;
  // One thread, so window calls and close decisions run one after another in the order they were
  // posted.
  asio::thread_pool worker{1};
  AssetTable assets;
  ShellBackend& backend;
  AppWindow& window;
  std::chrono::milliseconds grace;
  std::string sessionToken;
  // Null until start() knows the port; it must be set before the network thread runs, since
  // answer() dereferences it without a check.
  std::unique_ptr<ShellGate> gate;
  std::uint16_t port = 0;
  std::thread network;

  // Network thread only.
  std::vector<std::weak_ptr<SocketSession>> sockets;
  // Atomic because windowLost() reads it on the worker. It counts accepted sockets whose read loop
  // still runs, while the vector above may hold expired entries.
  std::atomic<std::size_t> liveSockets{0};

  // Set once a close is granted or shutdown begins, and not reset. From then on a lost socket
  // starts no grace timer.
  std::atomic<bool> closing{false};
  std::mutex exitMutex;
  std::condition_variable exitChanged;
  // Guarded by exitMutex; empty means that nobody has asked for an exit yet.
  std::optional<int> exitCode;

  void accept();
  void serve(tcp::socket socket);
  void socketOpened(const std::shared_ptr<SocketSession>& session);
  void socketClosed();
  void invoke(std::weak_ptr<SocketSession> session, InvokeCall call);
  void windowCall(std::weak_ptr<SocketSession> session, WindowCall call);
  void windowLost();
  void requestExit(int code);
  Result<void, std::string> openWindow();
  void shutdown();
};

namespace {

using Impl = LoopbackShell::Impl;
using Response = http::response<http::string_body>;

// One page connection after the upgrade. Its pending handlers hold the shared_ptr that keeps it
// alive; the shell has only weak ones, so the session disappears once its read and write have both
// ended.
class SocketSession : public std::enable_shared_from_this<SocketSession> {
 public:
  SocketSession(Impl& shell, tcp::socket socket) : shell_(shell), ws_(std::move(socket)) {}

  void accept(http::request<http::empty_body> request) {
    // The WebSocket stream brings its own timeouts, so the TCP stream's must be off or the two
    // would compete.
    beast::get_lowest_layer(ws_).expires_never();
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.read_message_max(messageLimit);
    ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
      // A failed handshake was never counted by socketOpened(), so it must not reach
      // socketClosed() either.
      if (ec) return;
      self->shell_.socketOpened(self);
      self->read();
    });
  }

  // Network thread only, from here on.
  void send(std::string text) {
    // Answers can arrive after the socket failed; they are dropped here instead of starting a
    // write on a dead stream.
    if (closed_) return;
    outbox_.push_back(std::move(text));
    // A WebSocket stream allows one write at a time. With A, B and C sent in a row, A starts at
    // once and B and C wait in the outbox until the completion handler reaches them.
    if (!writing_) writeNext();
  }

  // Sends the text once per page however many listeners the channel has: the page with listeners 1
  // and 3 gets one message. An emptied set, left by an unlisten, counts as no listener.
  void deliver(const std::string& channel, const std::string& text) {
    auto it = listeners_.find(channel);
    if (it != listeners_.end() && !it->second.empty()) send(text);
  }

 private:
  void read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      // The loop is not restarted after an error, so socketClosed() runs exactly once for each
      // socketOpened().
      if (ec) {
        self->closed_ = true;
        self->shell_.socketClosed();
        return;
      }
      std::string text = beast::buffers_to_string(self->buffer_.data());
      // The buffer is emptied after copying; otherwise the next message would be appended to this
      // one.
      self->buffer_.consume(self->buffer_.size());
      self->handle(text);
      self->read();
    });
  }

  void handle(std::string_view text) {
    auto message = parsePageMessage(text);
    if (!message) {
      // A malformed message is answered only if its id could be read; without one there is no call
      // to match the answer to.
      if (message.error().id) send(replyMessage(*message.error().id, std::unexpected(message.error().text)));
      return;
    }
    // Overload resolution picks the on() for the message type, so a new alternative in the variant
    // needs its own overload to compile.
    std::visit([this](auto& call) { on(std::move(call)); }, *message);
  }

  // Passing a weak pointer lets a slow command outlive the page without keeping its session alive.
  void on(InvokeCall call) { shell_.invoke(weak_from_this(), std::move(call)); }
  void on(WindowCall call) { shell_.windowCall(weak_from_this(), call); }
  void on(ListenCall call) {
    // Numbers run across all channels of this socket: listening on two channels gives 1 and 2. A
    // reloaded page has a new session and must listen again.
    std::uint64_t listener = nextListener_++;
    listeners_[call.channel].insert(listener);
    send(replyMessage(call.id, json(listener)));
  }
  void on(UnlistenCall call) {
    listeners_[call.channel].erase(call.listener);
    send(replyMessage(call.id, json(nullptr)));
  }

  void writeNext() {
    writing_ = true;
    ws_.text(true);
    // The buffer only refers to the front string, so that entry stays queued until the write
    // completes. Adding to the back of a deque does not move it.
    ws_.async_write(asio::buffer(outbox_.front()),
                    [self = shared_from_this()](beast::error_code ec, std::size_t) {
                      if (ec) {
                        // Only marks the session as closed. The count of live sockets is left to
                        // the read loop, or the socket would be counted out twice.
                        self->closed_ = true;
                        self->outbox_.clear();
                        self->writing_ = false;
                        return;
                      }
                      self->outbox_.pop_front();
                      if (self->outbox_.empty())
                        self->writing_ = false;
                      else
                        self->writeNext();
                    });
  }

  Impl& shell_;
  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer buffer_;
  std::deque<std::string> outbox_;
  bool writing_ = false;
  bool closed_ = false;
  std::map<std::string, std::set<std::uint64_t>, std::less<>> listeners_;
  std::uint64_t nextListener_ = 1;
};

// One HTTP connection, alternating between read() and write() while keep-alive holds. It lives
// through its pending handler and ends when neither starts another operation, or when the socket
// is handed to a SocketSession.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(Impl& shell, tcp::socket socket) : shell_(shell), stream_(std::move(socket)) {}

  void read() {
    // A Beast parser handles a single message, so each request on a kept connection needs a fresh
    // one.
    parser_.emplace();
    parser_->header_limit(headerLimit);
    // Also limits how long an idle kept connection may wait for its next request.
    stream_.expires_after(30s);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       if (ec) {
                         beast::error_code ignored;
                         self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                         return;
                       }
                       self->answer(self->parser_->release());
                     });
  }

 private:
  void answer(http::request<http::empty_body> request) {
    // The views point into request, so they are valid only until it is moved to the socket session
    // below.
    ShellRequest facts{
        .method = std::string_view(request.method_string().data(), request.method_string().size()),
        .target = std::string_view(request.target().data(), request.target().size()),
        .host = view(request[http::field::host]),
        .cookie = view(request[http::field::cookie]),
        .origin = view(request[http::field::origin]),
        .websocketUpgrade = websocket::is_upgrade(request),
    };
    GateAnswer gate = shell_.gate->check(facts);
    const unsigned version = request.version();
    const bool keepAlive = request.keep_alive();
    switch (gate.route) {
      case Route::Socket: {
        beast::get_lowest_layer(stream_).expires_never();
        auto session = std::make_shared<SocketSession>(shell_, stream_.release_socket());
        session->accept(std::move(request));
        return;
      }
      case Route::Launch: {
        // The redirect hands over the session cookie and sends the browser on to the page
        // document, so later requests carry the cookie and no longer the launch address.
        Response res{http::status::see_other, version};
        res.set(http::field::location, std::string(pageDocument));
        res.set(http::field::set_cookie, shell_.gate->sessionCookie());
        res.set(http::field::cache_control, "no-store");
        return write(std::move(res), keepAlive);
      }
      case Route::ShellScript:
        return write(ok(version, "text/javascript; charset=utf-8", std::string(shellScript())), keepAlive);
      case Route::Asset: {
        auto asset = shell_.assets.load(gate.path);
        if (!asset) return write(plain(http::status::internal_server_error, version), false);
        // Only the page document gets the script interface added; other files are moved out
        // unchanged.
        std::string body = gate.path == pageDocument ? withShellScript(asset->bytes) : std::move(asset->bytes);
        return write(ok(version, asset->contentType, std::move(body)), keepAlive);
      }
      case Route::Refused:
        break;
    }
    write(plain(http::status::forbidden, version), false);
  }

  static std::string_view view(beast::string_view s) { return {s.data(), s.size()}; }

  Response ok(unsigned version, std::string_view type, std::string body) const {
    Response res{http::status::ok, version};
    // Beast's string_view is a different type from the standard one, so it is rebuilt from pointer
    // and length.
    res.set(http::field::content_type, beast::string_view(type.data(), type.size()));
    res.set("Content-Security-Policy", contentSecurityPolicy(shell_.port));
    res.set(http::field::cache_control, "no-store");
    res.body() = std::move(body);
    return res;
  }

  static Response plain(http::status status, unsigned version) {
    Response res{status, version};
    res.set(http::field::content_type, "text/plain; charset=utf-8");
    res.body() = std::string(http::obsolete_reason(status));
    return res;
  }

  // Sends the response, then reads the next request or, when the response ends the connection,
  // shuts down the sending side.
  void write(Response res, bool keepAlive) {
    res.keep_alive(keepAlive);
    res.prepare_payload();
    // async_write keeps only a reference, so the handler shares ownership of the message until the
    // write is done.
    auto message = std::make_shared<Response>(std::move(res));
    http::async_write(stream_, *message,
                      [self = shared_from_this(), message](beast::error_code ec, std::size_t) {
                        if (ec || message->need_eof()) {
                          beast::error_code ignored;
                          self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                          return;
                        }
                        self->read();
                      });
  }

  Impl& shell_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> parser_;
};

}  // namespace

void Impl::accept() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    // Cancellation ends the loop; after any other error the next accept is still started.
    if (ec == asio::error::operation_aborted) return;
    if (!ec) serve(std::move(socket));
    accept();
  });
}

void Impl::serve(tcp::socket socket) { std::make_shared<HttpSession>(*this, std::move(socket))->read(); }

void Impl::socketOpened(const std::shared_ptr<SocketSession>& session) {
  std::erase_if(sockets, [](const auto& weak) { return weak.expired(); });
  sockets.push_back(session);
  ++liveSockets;
  // A page came back within the grace period, so the pending window-lost check is called off.
  graceTimer.cancel();
}

void Impl::socketClosed() {
  // With two sockets open, the first to close leaves 1 and nothing happens; the second leaves 0
  // and starts the grace timer.
  if (--liveSockets > 0 || closing) return;
  // A reload reconnects at once; only a page that stays away is a closed window.
  graceTimer.expires_after(grace);
  graceTimer.async_wait([this](beast::error_code ec) {
    // cancel() cannot recall a handler that is already queued, so the count is checked again here.
    if (ec || liveSockets > 0 || closing) return;
    asio::post(worker, [this] { windowLost(); });
  });
}

void Impl::invoke(std::weak_ptr<SocketSession> session, InvokeCall call) {
  std::weak_ptr<Impl> self = weak_from_this();
  const std::uint64_t id = call.id;
  backend.invoke(std::move(call.command), std::move(call.args),
                 [self, session, id](Result<json, std::string> outcome) {
                   // The backend may answer after the shell is gone; then the outcome is dropped.
                   // Otherwise it moves to the network thread, the only one that may touch a
                   // session.
                   auto shell = self.lock();
                   if (!shell) return;
                   asio::post(shell->ioc, [session, id, outcome = std::move(outcome)] {
                     if (auto s = session.lock()) s->send(replyMessage(id, outcome));
                   });
                 });
}

void Impl::windowCall(std::weak_ptr<SocketSession> session, WindowCall call) {
  asio::post(worker, [this, session, call] {
    json value = nullptr;
    switch (call.action) {
      case WindowAction::Minimize:
        window.minimize();
        break;
      case WindowAction::StartDragging:
        window.startDragging();
        break;
      case WindowAction::Close: {
        // A refused close leaves the page where it is.
        bool allowed = closing || backend.closeRequested();
        value = json{{"closed", allowed}};
        if (allowed) {
          closing = true;
          window.close();
        }
        break;
      }
    }
    asio::post(ioc, [this, session, id = call.id, value] {
      if (auto s = session.lock()) s->send(replyMessage(id, value));
      // Only the Close case makes value an object, so the key exists whenever it is read. The
      // reply is queued before the exit is requested.
      if (value.is_object() && value["closed"] == true) requestExit(0);
    });
  });
}

void Impl::windowLost() {
  // A page may have reconnected while this task waited behind others on the worker.
  if (closing || liveSockets > 0) return;
  if (backend.closeRequested()) {
    closing = true;
    requestExit(0);
    return;
  }
  // The user closed the window while the close is refused: the page comes back.
  if (liveSockets == 0) (void)openWindow();
}

Result<void, std::string> Impl::openWindow() {
  // Each opening draws a new secret, so a window reopened after a refused close gets its own
  // launch address.
  std::optional<std::string> secret = randomToken();
  if (!secret) return std::unexpected(std::string("the system gave no random secret for the page"));
  std::string failure;
  if (!window.open(gate->launchAddress(*secret), failure)) return std::unexpected(failure);
  return {};
}

void Impl::requestExit(int code) {
  {
    std::lock_guard lock(exitMutex);
    // The first code wins: a request for 0 followed by one for 1 makes run() return 0.
    if (exitCode) return;
    exitCode = code;
  }
  exitChanged.notify_all();
}

void Impl::shutdown() {
  closing = true;
  // Tasks not yet started are dropped, and join() waits for the running one. The worker goes first
  // because its tasks post to ioc, which must still exist.
  worker.stop();
  worker.join();
  work.reset();
  ioc.stop();
  if (network.joinable()) network.join();
}

Result<std::unique_ptr<LoopbackShell>, std::string> LoopbackShell::start(const ShellConfig& config) {
  std::optional<std::string> token = randomToken();
  if (!token) return std::unexpected(std::string("the system gave no random secret for the page"));
  auto impl = std::make_shared<Impl>(config, std::move(*token));
  beast::error_code ec;
  impl->acceptor.open(tcp::v4(), ec);
  // Port 0 lets the system choose a free port, which local_endpoint() reads back. Each step runs
  // only if the earlier ones succeeded, so ec holds the first failure.
  if (!ec) impl->acceptor.bind(tcp::endpoint(asio::ip::address_v4::loopback(), 0), ec);
  if (!ec) impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  tcp::endpoint local;
  if (!ec) local = impl->acceptor.local_endpoint(ec);
  if (ec) return std::unexpected("the page server cannot listen on 127.0.0.1: " + ec.message());
  impl->port = local.port();
  Impl& shell = *impl;
  impl->gate = std::make_unique<ShellGate>(impl->port, impl->sessionToken,
                                           [&shell](std::string_view path) { return shell.assets.contains(path); });
  // Only queues the first accept; no handler runs until the thread below starts, when port and
  // gate are already set.
  impl->accept();
  impl->network = std::thread([&shell] {
    // A handler that throws must not take the page server down with it.
    for (;;) {
      try {
        // Returns normally once shutdown() stops the context. After an exception run() may simply
        // be called again, and the remaining handlers continue.
        shell.ioc.run();
        return;
      } catch (...) {
      }
    }
  });
  return std::unique_ptr<LoopbackShell>(new LoopbackShell(std::move(impl)));
}

LoopbackShell::LoopbackShell(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

LoopbackShell::~LoopbackShell() { impl_->shutdown(); }

std::uint16_t LoopbackShell::port() const { return impl_->port; }

Result<void, std::string> LoopbackShell::openWindow() { return impl_->openWindow(); }

void LoopbackShell::publish(std::string_view channel, json payload) {
  Impl& shell = *impl_;
  // Posting keeps the order of calls and leaves the socket list to the network thread. The text is
  // built once and shared by all sessions.
  asio::post(shell.ioc, [&shell, channel = std::string(channel), payload = std::move(payload)] {
    const std::string text = eventMessage(channel, payload);
    for (const auto& weak : shell.sockets)
      if (auto session = weak.lock()) session->deliver(channel, text);
  });
}

int LoopbackShell::run() {
  std::unique_lock lock(impl_->exitMutex);
  // The predicate also covers an exit requested before run() was called.
  impl_->exitChanged.wait(lock, [this] { return impl_->exitCode.has_value(); });
  return *impl_->exitCode;
}

void LoopbackShell::requestExit(int code) { impl_->requestExit(code); }

}  // namespace tesmarind
