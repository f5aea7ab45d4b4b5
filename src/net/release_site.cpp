// Also compiled into the configuration's settings checker (cmake), so it uses
// nothing but the standard library.
#include "net/release_site.hpp"

#include <algorithm>
#include <vector>

namespace tesmarind {
namespace {

std::vector<std::string_view> labelsOf(std::string_view name) {
  std::vector<std::string_view> out;
  for (;;) {
    const auto dot = name.find('.');
    out.push_back(name.substr(0, dot));
    if (dot == std::string_view::npos) return out;
    name.remove_prefix(dot + 1);
  }
}

bool isLowerAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// A domain of the internet's form: at least two labels of lower-case letters,
// digits and inner hyphens (at most 63 each, 253 in all), and a top label that
// is not all digits (an address is not a domain).
bool isDomain(std::string_view name) {
  if (name.empty() || name.size() > 253) return false;
  const auto labels = labelsOf(name);
  if (labels.size() < 2) return false;
  for (const auto label : labels) {
    if (label.empty() || label.size() > 63 || !isLowerAlnum(label.front()) || !isLowerAlnum(label.back())) return false;
    if (!std::all_of(label.begin(), label.end(), [](char c) { return isLowerAlnum(c) || c == '-'; })) return false;
  }
  const auto top = labels.back();
  return !std::all_of(top.begin(), top.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The names reserved for tests and examples, and every name under them.
bool isReservedName(std::string_view name) {
  for (const std::string_view reserved :
       {"test", "invalid", "localhost", "example", "example.com", "example.net", "example.org"}) {
    if (name == reserved) return true;
    if (name.size() > reserved.size() && name.ends_with(reserved) && name[name.size() - reserved.size() - 1] == '.')
      return true;
  }
  return false;
}

std::string refuse(std::string_view setting, std::string_view why, std::string_view value) {
  return std::string(setting) + ": " + std::string(why) + " (it is '" + std::string(value) + "')";
}

bool hasUpper(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace

std::optional<std::string> siteProblem(const ReleaseSite& site, bool forRelease) {
  constexpr std::string_view host = "TESMARIND_RELEASE_HOST", domain = "TESMARIND_DOWNLOAD_DOMAIN",
                             base = "TESMARIND_RELEASE_BASE_URL";
  if (!isDomain(site.releaseHost))
    return refuse(host, "the release host must be a domain name in lower case", site.releaseHost);
  if (!isDomain(site.downloadDomain))
    return refuse(domain, "the download domain must be a domain name in lower case, of at least two labels",
                  site.downloadDomain);

  // The release page: https, on the release host itself (no user, no port), a
  // path ending in /releases, no query or fragment, all in lower case.
  const std::string_view url = site.baseUrl;
  if (hasUpper(url)) return refuse(base, "the release base URL must be in lower case", url);
  constexpr std::string_view scheme = "https://";
  const auto authorityEnd = url.find_first_of("/?#", scheme.size());
  const std::string_view rest = authorityEnd == std::string_view::npos ? "" : url.substr(authorityEnd);
  if (!url.starts_with(scheme) || rest.find_first_of("?#") != std::string_view::npos || !rest.ends_with("/releases"))
    return refuse(base, "the release base URL must be https, without query or fragment, and end in /releases", url);
  if (url.substr(scheme.size(), authorityEnd - scheme.size()) != site.releaseHost)
    return refuse(base, "the release base URL must be on the release host " + site.releaseHost, url);
  if (rest.find("//") != std::string_view::npos || rest.find("/./") != std::string_view::npos ||
      rest.find("/../") != std::string_view::npos)
    return refuse(base, "the release base URL's path must have no empty, '.' or '..' segment", url);

  // A release trusts nothing that exists for tests.
  if (forRelease) {
    if (isReservedName(site.releaseHost))
      return refuse(host, "a release cannot use a name reserved for tests", site.releaseHost);
    if (isReservedName(site.downloadDomain))
      return refuse(domain, "a release cannot use a name reserved for tests", site.downloadDomain);
  }
  return std::nullopt;
}

}  // namespace tesmarind
