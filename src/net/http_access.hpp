// Port: the HTTP client. One GET per call, no redirect followed, every status
// returned as a response. A client may be used from several threads at once;
// a response (and its body) belongs to one thread at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "net/fetch_error.hpp"
#include "net/url.hpp"

namespace tesmarind {

struct BodyReadError {
  std::string text;
  bool interrupted = false;  // only says the read was interrupted: read again
};

// A response body. Dropping it drops the connection.
class BodyStream {
 public:
  virtual ~BodyStream() = default;
  // Reads up to buffer.size() bytes; 0 means the body has ended.
  virtual Result<std::size_t, BodyReadError> read(std::span<std::byte> buffer) = 0;
};

struct HttpResponse {
  std::uint16_t status = 0;
  std::optional<std::uint64_t> contentLength;  // Content-Length as a decimal number
  std::optional<std::string> location;         // visible ASCII, spaces and tabs only
  std::unique_ptr<BodyStream> body;
};

class HttpAccess {
 public:
  virtual ~HttpAccess() = default;
  // Network (the client's text) when no response arrives.
  virtual Result<HttpResponse, FetchError> get(std::string_view url) = 0;
  // The same request for an already parsed URL, so that the host a caller
  // checked is the host contacted. A real client connects to exactly
  // url.host; the default suits doubles, which see the normalised text.
  virtual Result<HttpResponse, FetchError> getParsed(const Url& url) { return get(url.href()); }
};

}  // namespace tesmarind
