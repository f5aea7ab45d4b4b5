#include "net/checked_get.hpp"

namespace tesmarind {
namespace {

constexpr int kMaxRequests = 6;  // the first request and five redirects

bool isRedirect(std::uint16_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Byte comparison of the normalised (lower-case) host: the release host, or a
// name ending in "." + the download domain (not the bare domain).
bool allowedHost(std::string_view host, const ReleaseSite& site) {
  if (host == site.releaseHost) return true;
  const std::string_view domain = site.downloadDomain;
  return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

}  // namespace

std::optional<FetchError> refusalOf(const Url& url, const ReleaseSite& site) {
  if (url.host.empty() || !url.username.empty() || !url.password.empty() || url.scheme != "https" || url.port ||
      !allowedHost(url.host, site))
    return fetch::Blocked{url.host};
  return std::nullopt;
}

Result<HttpResponse, FetchError> getChecked(HttpAccess& client, std::string_view url, const ReleaseSite& site) {
  auto first = parseSpecialUrl(url);
  if (!first) return std::unexpected(fetch::Blocked{""});
  Url current = std::move(*first);
  for (int request = 1;; ++request) {
    if (auto refused = refusalOf(current, site)) return std::unexpected(*refused);
    auto response = client.getParsed(current);
    if (!response) return std::unexpected(response.error());
    const std::uint16_t status = response->status;
    if (status == 200) return response;
    if (!isRedirect(status)) return std::unexpected(fetch::Http{status});
    if (!response->location) return std::unexpected(fetch::Http{status});
    // ws, wss and ftp locations parse so that the refusal names their host;
    // the check at the top of the loop refuses them before any request. A
    // URL of any other scheme, or with a host that would need IDNA, is
    // refused here, named by its host as written.
    auto next = parseSpecialUrl(*response->location, &current);
    if (!next) {
      const auto host = next.error() == UrlFailure::Invalid ? std::nullopt : refusedHost(*response->location);
      return std::unexpected(fetch::Blocked{host ? *host : "location"});
    }
    response->body.reset();  // a redirect's body is never read
    if (request == kMaxRequests) return std::unexpected(fetch::Blocked{"too many redirects"});
    current = std::move(*next);
  }
}

}  // namespace tesmarind
