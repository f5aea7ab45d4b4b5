// A small HTTP and WebSocket client for tests of the loopback shell. Every
// operation has a deadline (5 s), so a test can never hang on the server.
#pragma once
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tesmarind::test {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

struct HttpReply {
  int status = 0;  // 0: no answer (connection closed or timed out)
  std::map<std::string, std::string> headers;
  std::string body;
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

inline std::string hostOf(std::uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

inline HttpReply httpGet(std::uint16_t port, const std::string& target,
                         const std::map<std::string, std::string>& headers, const std::string& method = "GET") {
  net::io_context ioc;
  beast::tcp_stream stream(ioc);
  HttpReply reply;
  http::request<http::string_body> request{http::string_to_verb(method), target, 11};
  for (const auto& [name, value] : headers) request.set(name, value);
  if (method != "GET") request.body() = "x";
  request.prepare_payload();
  http::response<http::string_body> response;
  beast::flat_buffer buffer;
  stream.expires_after(std::chrono::seconds(5));
  stream.async_connect(net::ip::tcp::endpoint(net::ip::address_v4::loopback(), port), [&](beast::error_code ec) {
    if (ec) return;
    http::async_write(stream, request, [&](beast::error_code ec2, std::size_t) {
      if (ec2) return;
      http::async_read(stream, buffer, response, [&](beast::error_code ec3, std::size_t) {
        if (ec3) return;
        reply.status = static_cast<int>(response.result_int());
        for (const auto& field : response)
          reply.headers[std::string(field.name_string())] = std::string(field.value());
        reply.body = response.body();
      });
    });
  });
  ioc.run();
  return reply;
}

// The session cookie ("name=value") from a launch address's exchange.
inline std::string exchangeSecret(std::uint16_t port, const std::string& address) {
  std::string target = address.substr(address.find("/__tesmarind"));
  HttpReply reply = httpGet(port, target, {{"Host", hostOf(port)}});
  std::string cookie = reply.header("Set-Cookie");
  return cookie.substr(0, cookie.find(';'));
}

class WsClient {
 public:
  // Connects; `handshakeStatus` tells how the server answered the upgrade (101 on success).
  WsClient(std::uint16_t port, const std::string& cookie, const std::string& origin,
           const std::string& host = std::string())
      : ws_(ioc_) {
    websocket::stream_base::timeout limits{std::chrono::seconds(5), websocket::stream_base::none(), false};
    ws_.set_option(limits);
    ws_.set_option(websocket::stream_base::decorator([cookie, origin](websocket::request_type& r) {
      if (!cookie.empty()) r.set(http::field::cookie, cookie);
      if (!origin.empty()) r.set(http::field::origin, origin);
    }));
    const std::string hostHeader = host.empty() ? hostOf(port) : host;
    beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(5));
    beast::get_lowest_layer(ws_).async_connect(
        net::ip::tcp::endpoint(net::ip::address_v4::loopback(), port), [&](beast::error_code ec) {
          if (ec) return;
          beast::get_lowest_layer(ws_).expires_never();
          ws_.async_handshake(response_, hostHeader, "/__tesmarind/socket", [&](beast::error_code ec2) {
            handshakeStatus = static_cast<int>(response_.result_int());
            open = !ec2;
          });
        });
    ioc_.run();
  }

  void send(const nlohmann::json& message) {
    if (writing_) return;  // an earlier write never finished: the connection is stuck
    outgoing_ = message.dump();
    writing_ = true;
    ws_.async_write(net::buffer(outgoing_), [this](beast::error_code, std::size_t) { writing_ = false; });
    runUntil([this] { return !writing_; });
  }

  // The next message, or nothing after 5 s or a closed connection. A read that
  // timed out stays pending, and the next receive waits for it again.
  std::optional<nlohmann::json> receive() {
    if (!reading_) {
      buffer_.consume(buffer_.size());
      reading_ = true;
      ws_.async_read(buffer_, [this](beast::error_code ec, std::size_t) {
        readDone_ = true;
        readFailed_ = static_cast<bool>(ec);
      });
    }
    runUntil([this] { return readDone_; });
    if (!readDone_) return std::nullopt;
    reading_ = readDone_ = false;
    if (readFailed_) return std::nullopt;
    return nlohmann::json::parse(beast::buffers_to_string(buffer_.data()), nullptr, false);
  }

  // Sends a call and returns its reply, skipping nothing: any message that
  // arrives first is returned instead, so tests see ordering faults.
  std::optional<nlohmann::json> call(nlohmann::json message) {
    send(message);
    return receive();
  }

  void close() {
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(net::ip::tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

  bool open = false;
  int handshakeStatus = 0;

 private:
  // Runs handlers until `done` or 5 s have passed.
  template <class Done>
  void runUntil(Done done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    ioc_.restart();
    while (!done() && std::chrono::steady_clock::now() < deadline) ioc_.run_one_until(deadline);
  }

  bool reading_ = false;
  bool readDone_ = false;
  bool readFailed_ = false;
  bool writing_ = false;
  std::string outgoing_;
  net::io_context ioc_;
  websocket::stream<beast::tcp_stream> ws_;
  websocket::response_type response_;
  beast::flat_buffer buffer_;
};

}  // namespace tesmarind::test
