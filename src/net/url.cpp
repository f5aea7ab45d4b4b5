// The standard's state machine, restricted to special schemes with a host
// (http and https). It walks UTF-8 bytes: every byte of a non-ASCII code point
// is percent-encoded on its own, which gives the same text as encoding the
// code point's UTF-8 form.
#include "net/url.hpp"

#include <vector>

#include "common/ascii.hpp"
#include "net/url_host.hpp"
#include "net/url_input.hpp"

namespace tesmarind {
namespace {

using url_detail::parseHost;

constexpr char kEof = '\0';  // paired with an explicit end check wherever NUL could be data

enum class EncodeSet { Fragment, SpecialQuery, Path, Userinfo };

// Path builds on the query characters and userinfo builds on path, so a character added to an
// inner set spreads to those around it. '%' is in no set, which leaves escapes in the input as
// they are: "%20" does not become "%2520".
bool inSet(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;  // C0 controls and beyond ASCII
  const bool fragment = c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
  const bool query = c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
  const bool path = query || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
  switch (set) {
    case EncodeSet::Fragment:
      return fragment;
    case EncodeSet::SpecialQuery:
      return query || c == '\'';
    case EncodeSet::Path:
      return path;
    case EncodeSet::Userinfo:
      return path || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || (c >= '[' && c <= '^') || c == '|';
  }
  return true;
}

void appendEncoded(std::string& out, char ch, EncodeSet set) {
  // char may be signed; byte 0xC3 would then be negative and the shift below would not give its
  // high digit.
  const auto c = static_cast<unsigned char>(ch);
  if (!inSet(c, set)) {
    out += ch;
    return;
  }
  out += '%';
  out += hexDigit(c >> 4, true);
  out += hexDigit(c, true);
}

// http and ws share the final 80. The Port state uses this to drop a redundant port and
// effectivePort() to supply it again, so both must read the same table.
std::uint16_t defaultPort(std::string_view scheme) {
  if (scheme == "https" || scheme == "wss") return 443;
  return scheme == "ftp" ? 21 : 80;
}

bool singleDot(std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; }
bool doubleDot(std::string_view s) {
  // Only these lengths can match, so other segments are spared the lower-cased copy.
  if (s.size() != 2 && s.size() != 4 && s.size() != 6) return false;
  const std::string l = asciiLowered(s);
  return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

// Undoes the joining at the end of run(): "/a/b" gives "a" and "b", "/a/" gives "a" and "", and
// "/" gives one empty segment. The result is never empty.
std::vector<std::string> splitPath(std::string_view path) {
  std::vector<std::string> segments;
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  std::size_t start = 0;
  for (;;) {
    const auto slash = path.find('/', start);
    segments.emplace_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return segments;
}

enum class State {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Port,
  PathStart,
  Path,
  Query,
  Fragment,
};

class Parser {
 public:
  Parser(std::string input, const Url* base) : in_(std::move(input)), base_(base) {}

  // Each turn shows one state the character at p_, or the end of input. A state that wants its
  // successor to see the same character steps p_ back, which the increment at the bottom undoes.
  // Results gather in url_ and segments_, so a Parser is good for one run.
  Result<Url, UrlFailure> run() {
    State state = State::SchemeStart;
    std::string buffer;
    bool atSignSeen = false, insideBrackets = false, passwordTokenSeen = false;
    for (p_ = 0;;) {
      const bool eof = p_ >= in_.size();
      const char c = eof ? kEof : in_[p_];
      const bool slashLike = !eof && (c == '/' || c == '\\');  // every URL here is special
      switch (state) {
        case State::SchemeStart:
          if (!eof && isAsciiAlpha(c)) {
            buffer += asciiLower(c);
            state = State::Scheme;
          } else {
            state = State::NoScheme;
            // At position 0 this wraps to the largest size_t and the increment wraps it back to 0,
            // which is well defined for an unsigned type.
            --p_;
          }
          break;
        case State::Scheme:
          if (!eof && (isAsciiAlpha(c) || isAsciiDigit(c) || c == '+' || c == '-' || c == '.')) {
            buffer += asciiLower(c);
          } else if (!eof && c == ':') {
            // ws, wss and ftp parse like http so that a refusal can name their host.
            if (buffer != "http" && buffer != "https" && buffer != "ws" && buffer != "wss" && buffer != "ftp")
              return fail(UrlFailure::UnsupportedScheme);
            url_.scheme = buffer;
            buffer.clear();
            if (base_ && base_->scheme == url_.scheme) {
              state = State::SpecialRelativeOrAuthority;
            } else {
              state = State::SpecialAuthoritySlashes;
            }
          } else {
            // What was read is no scheme after all: "foo/bar" gets here at its '/' and is read
            // again from the start as a relative reference.
            buffer.clear();
            state = State::NoScheme;
            p_ = static_cast<std::size_t>(-1);  // start over
          }
          break;
        case State::NoScheme:
          // Relative and RelativeSlash use base_ without a null test; this check and the one in
          // Scheme are what allow that.
          if (!base_) return fail(UrlFailure::Invalid);
          state = State::Relative;
          --p_;
          break;
        case State::SpecialRelativeOrAuthority:
          if (!eof && c == '/' && remainingStartsWith('/')) {
            state = State::SpecialAuthorityIgnoreSlashes;
            ++p_;
          } else {
            state = State::Relative;
            --p_;
          }
          break;
        case State::Relative:
          url_.scheme = base_->scheme;
          if (slashLike) {
            state = State::RelativeSlash;
          } else {
            // Copies the base, then drops what the input replaces. Empty input and "#x" keep path
            // and query, "?x" replaces the query, and anything else also drops the last segment:
            // "c" against "/a/b?q" gives "/a/c". The base's fragment is not copied.
            copyAuthority();
            segments_ = splitPath(base_->path);
            url_.query = base_->query;
            if (!eof && !enterQueryOrFragment(c, state)) {
              url_.query.reset();
              shortenPath();
              state = State::Path;
              --p_;
            }
          }
          break;
        case State::RelativeSlash:
          if (slashLike) {
            state = State::SpecialAuthorityIgnoreSlashes;
          } else {
            copyAuthority();
            state = State::Path;
            --p_;
          }
          break;
        case State::SpecialAuthoritySlashes:
          state = State::SpecialAuthorityIgnoreSlashes;
          if (!eof && c == '/' && remainingStartsWith('/'))
            ++p_;
          else
            --p_;
          break;
        case State::SpecialAuthorityIgnoreSlashes:
          if (!slashLike) {
            state = State::Authority;
            --p_;
          }
          break;
        case State::Authority:
          if (!eof && c == '@') {
            // The earlier '@' turns out to belong to the user info and is put back escaped:
            // "a@b@h" gives the user name "a%40b" and the host "h".
            if (atSignSeen) buffer.insert(0, "%40");
            atSignSeen = true;
            for (char b : buffer) {
              // Only the first ':' separates name and password; later ones are encoded into the
              // password. The flag outlives this loop so that text before a second '@' still goes
              // to the password.
              if (b == ':' && !passwordTokenSeen) {
                passwordTokenSeen = true;
                continue;
              }
              appendEncoded(passwordTokenSeen ? url_.password : url_.username, b, EncodeSet::Userinfo);
            }
            buffer.clear();
          } else if (eof || slashLike || c == '?' || c == '#') {
            if (atSignSeen && buffer.empty()) return fail(UrlFailure::Invalid);
            // Returns to just before the host text so that Host reads it again. In "user@host/"
            // the slash is at 9 and the buffer holds 4 characters: 9 - 5 = 4, and the increment
            // gives 5, the 'h'.
            p_ -= buffer.size() + 1;
            buffer.clear();
            state = State::Host;
          } else {
            buffer += c;
          }
          break;
        case State::Host:
          // Colons in brackets belong to an IPv6 address: in "[::1]:80" only the last one starts
          // the port.
          if (!eof && c == ':' && !insideBrackets) {
            if (buffer.empty()) return fail(UrlFailure::Invalid);
            auto host = parseHost(buffer);
            if (!host) return fail(host.error());
            url_.host = std::move(*host);
            buffer.clear();
            state = State::Port;
          } else if (eof || slashLike || c == '?' || c == '#') {
            --p_;
            if (buffer.empty()) return fail(UrlFailure::Invalid);
            auto host = parseHost(buffer);
            if (!host) return fail(host.error());
            url_.host = std::move(*host);
            buffer.clear();
            state = State::PathStart;
          } else {
            if (c == '[') insideBrackets = true;
            if (c == ']') insideBrackets = false;
            buffer += c;
          }
          break;
        case State::Port:
          if (!eof && isAsciiDigit(c)) {
            buffer += c;
            // Leading zeros do not count: "00000080" passes, "123456" fails at its sixth digit. At
            // most five significant digits remain, so the sum below cannot overflow.
            if (buffer.size() > 5 && buffer.find_first_not_of('0') != std::string::npos &&
                buffer.size() - buffer.find_first_not_of('0') > 5)
              return fail(UrlFailure::Invalid);
          } else if (eof || slashLike || c == '?' || c == '#') {
            if (!buffer.empty()) {
              unsigned long port = 0;
              for (char d : buffer) port = port * 10 + static_cast<unsigned long>(d - '0');
              if (port > 65535) return fail(UrlFailure::Invalid);
              if (port == defaultPort(url_.scheme))
                url_.port.reset();
              else
                url_.port = static_cast<std::uint16_t>(port);
              buffer.clear();
            }
            state = State::PathStart;
            --p_;
          } else {
            return fail(UrlFailure::Invalid);
          }
          break;
        case State::PathStart:
          state = State::Path;
          if (!slashLike) --p_;
          break;
        case State::Path:
          if (eof || slashLike || c == '?' || c == '#') {
            // A dot segment at the end of the path leaves an empty segment, which keeps the final
            // slash: "/a/b/.." gives "/a/", while "/a/b/../c" gives "/a/c". Escaped dots still
            // match because the encoder leaves '%' alone.
            if (doubleDot(buffer)) {
              shortenPath();
              if (!slashLike) segments_.emplace_back();
            } else if (singleDot(buffer) && !slashLike) {
              segments_.emplace_back();
            } else if (!singleDot(buffer)) {
              segments_.push_back(buffer);
            }
            buffer.clear();
            if (!eof) enterQueryOrFragment(c, state);
          } else {
            appendEncoded(buffer, c, EncodeSet::Path);
          }
          break;
        case State::Query:
          if (eof || c == '#') {
            // The dereference is valid because enterQueryOrFragment, the only way into this state,
            // has set the query to an empty string.
            for (char b : buffer) appendEncoded(*url_.query, b, EncodeSet::SpecialQuery);
            buffer.clear();
            if (!eof) {
              url_.fragment = std::string();
              state = State::Fragment;
            }
          } else {
            buffer += c;
          }
          break;
        case State::Fragment:
          if (!eof) appendEncoded(*url_.fragment, c, EncodeSet::Fragment);
          break;
      }
      // Stepping back at the end leaves p_ different from the size, even when it wraps on empty
      // input, so the next state sees the end as well.
      if (p_ == in_.size()) break;  // a run that ends on the end of input
      ++p_;
    }
    url_.path.clear();
    for (const auto& s : segments_) url_.path += "/" + s;
    if (url_.path.empty()) url_.path = "/";
    return url_;
  }

 private:
  bool remainingStartsWith(char c) const { return p_ + 1 < in_.size() && in_[p_ + 1] == c; }

  void copyAuthority() {
    url_.username = base_->username;
    url_.password = base_->password;
    url_.host = base_->host;
    url_.port = base_->port;
  }

  // '?' starts an empty query and '#' an empty fragment; false for any other
  // character, which leaves the state as it is.
  bool enterQueryOrFragment(char c, State& state) {
    if (c == '?') {
      url_.query = std::string();
      state = State::Query;
    } else if (c == '#') {
      url_.fragment = std::string();
      state = State::Fragment;
    } else {
      return false;
    }
    return true;
  }

  void shortenPath() {
    // ".." at the root has nothing to remove and is ignored: "/../a" gives "/a".
    if (!segments_.empty()) segments_.pop_back();
  }

  static Result<Url, UrlFailure> fail(UrlFailure f) { return std::unexpected(f); }

  std::string in_;
  // Borrowed and may be null; it must stay alive until run() returns.
  const Url* base_;
  std::size_t p_ = 0;
  Url url_;
  // Kept apart until run() joins them, so that ".." can drop a whole segment.
  std::vector<std::string> segments_;
};

}  // namespace

// User name and password are part of the text. A password without a user name is written as
// ":pw@".
std::string Url::href() const {
  std::string out = scheme + "://";
  if (!username.empty() || !password.empty()) {
    out += username;
    if (!password.empty()) out += ":" + password;
    out += "@";
  }
  out += host;
  if (port) out += ":" + std::to_string(*port);
  out += pathAndQuery();
  if (fragment) out += "#" + *fragment;
  return out;
}

std::string Url::pathAndQuery() const { return query ? path + "?" + *query : path; }

std::uint16_t Url::effectivePort() const { return port.value_or(defaultPort(scheme)); }

Result<Url, UrlFailure> parseSpecialUrl(std::string_view input, const Url* base) {
  return Parser(url_detail::preprocess(input), base).run();
}

// Parsing comes first, so a malformed ws URL reports its own failure. Only a well-formed ws, wss
// or ftp URL is refused here; other schemes already fail inside the parser.
Result<Url, UrlFailure> parseUrlDetailed(std::string_view input, const Url* base) {
  auto parsed = parseSpecialUrl(input, base);
  if (parsed && parsed->scheme != "http" && parsed->scheme != "https")
    return std::unexpected(UrlFailure::UnsupportedScheme);
  return parsed;
}

std::optional<Url> parseUrl(std::string_view input, const Url* base) {
  auto parsed = parseUrlDetailed(input, base);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

}  // namespace tesmarind
