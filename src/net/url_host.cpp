/*
 * Turns the host text of a URL into one normal form: a lower-case domain, a dotted IPv4 address or
 * a bracketed IPv6 address. parseHost drives the rest: bracketed text goes through parseIpv6 and
 * is written back by serializeIpv6, while other text is percent-decoded, lower-cased and checked,
 * and must pass parseIpv4 if its last label is a number. That order matters, because the later
 * checks count on decoded, lower-case ASCII. The functions share no state.
 */
#include "net/url_host.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/ascii.hpp"

namespace tesmarind::url_detail {
namespace {

// Code points a domain may not hold, after percent-decoding.
bool forbiddenDomainByte(unsigned char c) {
  if (c <= 0x20 || c == 0x7F) return true;
  switch (c) {
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
    // The host has been decoded once by now, so a '%' here comes from a broken escape such as
    // "%zz" or from "%25".
    case '%':
      return true;
    default:
      return false;
  }
}

// One IPv4 part: decimal, octal with a leading 0, or hex with 0x. Empty fails.
std::optional<std::uint64_t> ipv4Number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  int radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    radix = 16;
  } else if (s.size() >= 2 && s[0] == '0') {
    s.remove_prefix(1);
    radix = 8;
  }
  // Only a bare "0x" gets here and counts as zero; a lone "0" stays decimal.
  if (s.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : s) {
    const int d = hexDigitValue(c);
    if (d < 0 || d >= radix) return std::nullopt;
    // The cap below keeps value under 2^40, so multiplying by 16 cannot overflow 64 bits.
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d);
    if (value > 0xFFFFFFFFull * 256) value = 0xFFFFFFFFull * 256;  // saturate: only "too big" matters
  }
  return value;
}

// Returns at least one part, so callers may use back() unchecked: "" gives one empty part, "a."
// gives "a" and "".
std::vector<std::string_view> splitDots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto dot = s.find('.', start);
    parts.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

// A domain whose last label is a number is an IPv4 address (or invalid).
bool endsInNumber(std::string_view domain) {
  auto parts = splitDots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty()) {
    bool digits = true;
    for (char c : last) digits = digits && isAsciiDigit(c);
    // Digits alone decide, even where ipv4Number would fail: "a.09" counts as numeric, so
    // parseHost refuses it and does not take it for a name.
    if (digits) return true;
  }
  return ipv4Number(last).has_value() && last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X');
}

std::optional<std::string> parseIpv4(std::string_view domain) {
  auto parts = splitDots(domain);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = ipv4Number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  // The last part fills all the bytes the others leave. With two parts the limit is 1 << 24, so
  // "127.1" becomes (127 << 24) + 1, which is 127.0.0.1. A single part needs the limit 1 << 32,
  // hence 64 bits.
  const std::uint64_t limit = 1ull << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!out.empty()) out += '.';
    out += std::to_string((address >> shift) & 0xFF);
  }
  return out;
}

// Takes the text without brackets. Pieces are filled from the left, compress notes the index after
// "::", and what followed it is moved to the right end at the close.
std::optional<std::array<std::uint16_t, 8>> parseIpv6(std::string_view s) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  auto at = [&](std::size_t i) -> char { return i < s.size() ? s[i] : '\0'; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    // Counting a piece here makes "::" stand for at least one zero piece.
    compress = ++piece;
  }
  while (p < s.size()) {
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && p < s.size() && hexDigitValue(at(p)) >= 0) {
      value = value * 16 + static_cast<unsigned>(hexDigitValue(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.' && p < s.size()) {
      if (length == 0) return std::nullopt;
      // The digits just read as hex are really the first decimal part, so they are read again. The
      // four parts fill two pieces, which is why piece may be at most 6.
      p -= length;
      if (piece > 6) return std::nullopt;
      int numbersSeen = 0;
      while (p < s.size()) {
        int ipv4Piece = -1;
        if (numbersSeen > 0) {
          if (at(p) == '.' && numbersSeen < 4)
            ++p;
          else
            return std::nullopt;
        }
        if (!isAsciiDigit(at(p)) || p >= s.size()) return std::nullopt;
        while (p < s.size() && isAsciiDigit(at(p))) {
          const int n = at(p) - '0';
          // A 0 followed by another digit is refused, so "0" passes and "01" fails.
          if (ipv4Piece == -1)
            ipv4Piece = n;
          else if (ipv4Piece == 0)
            return std::nullopt;
          else
            ipv4Piece = ipv4Piece * 10 + n;
          if (ipv4Piece > 255) return std::nullopt;
          ++p;
        }
        // Two parts share a piece: 192 and then 168 give 192 * 0x100 + 168 = 0xC0A8.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4Piece);
        ++numbersSeen;
        if (numbersSeen == 2 || numbersSeen == 4) ++piece;
      }
      if (numbersSeen != 4) return std::nullopt;
      break;
    }
    if (p < s.size() && at(p) == ':') {
      ++p;
      // "1:" fails here, but in "1::" the second colon is still ahead and is taken at the top of
      // the loop.
      if (p >= s.size()) return std::nullopt;
    } else if (p < s.size()) {
      return std::nullopt;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress) {
    // In "1::2:3" compress is 2 and piece is 4, so two pieces move: index 3 swaps with 7 and 2
    // with 6, leaving zeros between.
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serializeIpv6(const std::array<std::uint16_t, 8>& a) {
  // The first longest run of two or more zero pieces is written as "::".
  std::size_t bestStart = 8, bestLength = 1;
  for (std::size_t i = 0; i < 8;) {
    if (a[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && a[j] == 0) ++j;
    if (j - i > bestLength) {
      bestStart = i;
      bestLength = j - i;
    }
    i = j;
  }
  std::string out = "[";
  bool ignore0 = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore0 && a[i] == 0) continue;
    ignore0 = false;
    if (i == bestStart) {
      // The piece before the run has already written its own ':', so one more completes the "::",
      // except at the very start.
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    std::string piece;
    unsigned v = a[i];
    // The body runs before the test so that a lone zero piece is written as "0".
    do {
      piece.insert(piece.begin(), hexDigit(v % 16));
      v /= 16;
    } while (v != 0);
    out += piece;
    if (i != 7) out += ':';
  }
  return out + "]";
}

// Compares lower case only, so parseHost must lower the domain first.
bool hasAceLabel(std::string_view domain) {
  for (auto label : splitDots(domain))
    if (label.size() >= 4 && label.substr(0, 4) == "xn--") return true;
  return false;
}

}  // namespace

std::string percentDecode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    // An incomplete or non-hex escape is copied unchanged.
    if (input[i] == '%' && i + 2 < input.size() && hexDigitValue(input[i + 1]) >= 0 &&
        hexDigitValue(input[i + 2]) >= 0) {
      out += static_cast<char>(hexDigitValue(input[i + 1]) * 16 + hexDigitValue(input[i + 2]));
      i += 2;
    } else {
      out += input[i];
    }
  }
  return out;
}

Result<std::string, UrlFailure> parseHost(std::string_view input) {
  if (!input.empty() && input.front() == '[') {
    // A lone "[" fails here too, so the substr below has both brackets to strip.
    if (input.back() != ']') return std::unexpected(UrlFailure::Invalid);
    auto v6 = parseIpv6(input.substr(1, input.size() - 2));
    if (!v6) return std::unexpected(UrlFailure::Invalid);
    return serializeIpv6(*v6);
  }
  // Decoding before the checks means "%2F" is refused as a '/' and "%61" gives the same host as
  // "a".
  std::string domain = percentDecode(input);
  // Anything beyond ASCII would need IDNA mapping; the allowed hosts are ASCII.
  for (unsigned char c : domain)
    if (c >= 0x80) return std::unexpected(UrlFailure::NeedsIdna);
  for (char& c : domain) c = asciiLower(c);
  if (hasAceLabel(domain)) return std::unexpected(UrlFailure::NeedsIdna);
  if (domain.empty()) return std::unexpected(UrlFailure::Invalid);
  for (unsigned char c : domain)
    if (forbiddenDomainByte(c)) return std::unexpected(UrlFailure::Invalid);
  if (endsInNumber(domain)) {
    auto v4 = parseIpv4(domain);
    if (!v4) return std::unexpected(UrlFailure::Invalid);
    return *v4;
  }
  return domain;
}

}  // namespace tesmarind::url_detail
