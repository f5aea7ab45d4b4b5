// Scripted HttpAccess: answers each URL (its normalised href) with a scripted
// response, or a Network error, and records every request in order. Bodies
// serve scripted pieces (each read returns at most one piece) and report how
// far they were read and whether they were dropped. Thread-safe.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "net/http_access.hpp"

namespace tesmarind::test {

// What a body did: bytes handed out, reads made, whether it was dropped.
struct BodyProbe {
  std::atomic<std::size_t> bytesRead{0};
  std::atomic<std::size_t> reads{0};
  std::atomic<bool> dropped{false};
};

// One read's outcome: bytes (one piece) or an error.
struct BodyPiece {
  std::string bytes;
  std::optional<BodyReadError> error;
};

class FakeBody final : public BodyStream {
 public:
  // `next` produces the piece for each read; nothing means the body has ended.
  using Source = std::function<std::optional<BodyPiece>()>;

  FakeBody(Source next, std::shared_ptr<BodyProbe> probe) : next_(std::move(next)), probe_(std::move(probe)) {}
  ~FakeBody() override { probe_->dropped = true; }

  Result<std::size_t, BodyReadError> read(std::span<std::byte> buffer) override {
    ++probe_->reads;
    if (pending_.empty()) {
      auto piece = next_();
      if (!piece) return 0;
      if (piece->error) return std::unexpected(*piece->error);
      pending_ = std::move(piece->bytes);
    }
    const std::size_t n = std::min(buffer.size(), pending_.size());
    std::memcpy(buffer.data(), pending_.data(), n);
    pending_.erase(0, n);
    probe_->bytesRead += n;
    return n;
  }

  // A body of fixed pieces, optionally ending with a read error.
  static Source pieces(std::vector<BodyPiece> list) {
    auto state = std::make_shared<std::pair<std::vector<BodyPiece>, std::size_t>>(std::move(list), 0);
    return [state]() -> std::optional<BodyPiece> {
      if (state->second >= state->first.size()) return std::nullopt;
      return state->first[state->second++];
    };
  }

 private:
  Source next_;
  std::shared_ptr<BodyProbe> probe_;
  std::string pending_;
};

struct FakeResponse {
  std::uint16_t status = 200;
  std::optional<std::uint64_t> contentLength;
  std::optional<std::string> location;
  // Each call makes a fresh body source (a response may be served many times).
  std::function<FakeBody::Source()> body = [] { return FakeBody::pieces({}); };

  static FakeResponse ok(std::string content) {
    FakeResponse r;
    r.contentLength = content.size();
    r.body = [content] { return FakeBody::pieces({{content, std::nullopt}}); };
    return r;
  }
  static FakeResponse redirect(std::uint16_t status, std::optional<std::string> location) {
    FakeResponse r;
    r.status = status;
    r.location = std::move(location);
    r.body = [] { return FakeBody::pieces({{"redirect body", std::nullopt}}); };
    return r;
  }
  static FakeResponse withStatus(std::uint16_t code) {
    FakeResponse r;
    r.status = code;
    r.body = [] { return FakeBody::pieces({{"error page", std::nullopt}}); };
    return r;
  }
};

class FakeHttp final : public HttpAccess {
 public:
  void on(std::string url, FakeResponse response) {
    std::lock_guard lock(mutex_);
    routes_[std::move(url)] = Route{std::move(response), std::nullopt};
  }
  void failOn(std::string url, std::string networkText) {
    std::lock_guard lock(mutex_);
    routes_[std::move(url)] = Route{std::nullopt, std::move(networkText)};
  }

  // Every requested URL, in order.
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // The body of the i-th request that got a response.
  std::shared_ptr<BodyProbe> probe(std::size_t i) const {
    std::lock_guard lock(mutex_);
    return probes_.at(i);
  }

  Result<HttpResponse, FetchError> get(std::string_view url) override {
    std::lock_guard lock(mutex_);
    requests_.emplace_back(url);
    const auto it = routes_.find(std::string(url));
    if (it == routes_.end()) return std::unexpected(fetch::Network{"fake: nothing at " + std::string(url)});
    if (it->second.networkError) return std::unexpected(fetch::Network{*it->second.networkError});
    const FakeResponse& r = *it->second.response;
    auto probe = std::make_shared<BodyProbe>();
    probes_.push_back(probe);
    HttpResponse out;
    out.status = r.status;
    out.contentLength = r.contentLength;
    out.location = r.location;
    out.body = std::make_unique<FakeBody>(r.body(), probe);
    return out;
  }

 private:
  struct Route {
    std::optional<FakeResponse> response;
    std::optional<std::string> networkError;
  };
  mutable std::mutex mutex_;
  std::map<std::string, Route> routes_;
  std::vector<std::string> requests_;
  std::vector<std::shared_ptr<BodyProbe>> probes_;
};

}  // namespace tesmarind::test
