// Host parsing for special URLs (domain, IPv4 in all its number forms, IPv6)
// and the serialised form the URL record keeps. Pure, thread-safe.
#pragma once
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "net/url.hpp"

namespace tesmarind::url_detail {

// `input` is the host text as written (still percent-encoded).
Result<std::string, UrlFailure> parseHost(std::string_view input);

// Percent-decodes bytes ("%zz" stays as written).
std::string percentDecode(std::string_view input);

}  // namespace tesmarind::url_detail
