// URLs by the WHATWG URL Standard, for the two schemes the program speaks
// (http and https). Every other scheme is refused, and so is any host that
// would need IDNA processing (non-ASCII or "xn--" labels): the hosts the
// program may contact are plain ASCII names. Pure, thread-safe.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tesmarind {

// A parsed URL, stored normalised: scheme and host lower case, default port
// dropped, path with dot segments resolved, everything percent-encoded as the
// standard's serialiser writes it.
struct Url {
  std::string scheme;                   // "http" or "https" (parseSpecialUrl: also "ws", "wss", "ftp")
  std::string username;                 // percent-encoded
  std::string password;                 // percent-encoded
  std::string host;                     // domain (lower case), dotted IPv4, or "[v6]"
  std::optional<std::uint16_t> port;    // absent for none or the scheme's default
  std::string path;                     // always starts with "/"
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"

  std::string href() const;
  // What goes on the request line: path and query, never the fragment.
  std::string pathAndQuery() const;
  // The port a connection goes to: the explicit one or the scheme's default.
  std::uint16_t effectivePort() const;

  bool operator==(const Url&) const = default;
};

enum class UrlFailure {
  Invalid,            // not a URL by the standard
  UnsupportedScheme,  // a URL, maybe, but not http or https
  NeedsIdna,          // a host with non-ASCII or "xn--" labels
};

Result<Url, UrlFailure> parseUrlDetailed(std::string_view input, const Url* base = nullptr);

// Also accepts the other special schemes with a host (ws, wss, ftp), so that a
// refused URL can still be named by its host. Never use it to contact a host.
Result<Url, UrlFailure> parseSpecialUrl(std::string_view input, const Url* base = nullptr);

// The host named by a URL that parseSpecialUrl refuses although it is a URL
// (another scheme, or a host that would need IDNA), for naming the refusal:
// as written, percent-decoded, ASCII letters lower-cased, without user info
// or port; empty text when the URL names no host; nothing when the text is no
// URL at all. Never use it to contact a host.
std::optional<std::string> refusedHost(std::string_view input);

// `input` is UTF-8; relative forms are resolved against `base`.
std::optional<Url> parseUrl(std::string_view input, const Url* base = nullptr);

}  // namespace tesmarind
