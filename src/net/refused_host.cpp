// The lenient scan behind refusedHost: it finds the host of a text the parser
// refuses, only to name it in the refusal.
#include "net/url.hpp"

#include "common/ascii.hpp"
#include "net/url_host.hpp"
#include "net/url_input.hpp"

namespace tesmarind {

std::optional<std::string> refusedHost(std::string_view input) {
  const std::string text = url_detail::preprocess(input);
  std::string_view rest = text;
  std::size_t i = 0;
  if (!rest.empty() && isAsciiAlpha(rest[0])) {
    i = 1;
    while (i < rest.size() &&
           (isAsciiAlpha(rest[i]) || isAsciiDigit(rest[i]) || rest[i] == '+' || rest[i] == '-' || rest[i] == '.'))
      ++i;
    if (i < rest.size() && rest[i] == ':') rest.remove_prefix(i + 1);
  }
  const auto slash = [](char c) { return c == '/' || c == '\\'; };
  if (rest.size() < 2 || !slash(rest[0]) || !slash(rest[1])) return std::string();  // no authority
  while (!rest.empty() && slash(rest.front())) rest.remove_prefix(1);
  std::string_view host = rest.substr(0, rest.find_first_of("/\\?#"));
  if (const auto at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  if (host.starts_with('[')) {
    const auto close = host.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = host.substr(0, close + 1);
  } else if (const auto colon = host.rfind(':'); colon != std::string_view::npos) {
    host = host.substr(0, colon);
  }
  std::string out = host.starts_with('[') ? std::string(host) : url_detail::percentDecode(host);
  // A host no URL can have (a space, "<", "^", ...) means the text is no URL.
  const std::string_view inner = host.starts_with('[') ? std::string_view(out).substr(1, out.size() - 2) : out;
  for (char c : inner) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b == 0x7F || std::string_view("#/<>?@[\\]^|").find(c) != std::string_view::npos ||
        (c == ':' && !host.starts_with('[')))
      return std::nullopt;
  }
  return asciiLowered(out);
}

}  // namespace tesmarind
