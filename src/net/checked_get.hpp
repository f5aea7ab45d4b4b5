// The checked request every fetch goes through: https only, only the release
// host or a subdomain of the download domain, no user info, no explicit port,
// redirects followed here (at most six requests) with every hop checked before
// it is sent. Runs on the caller's thread; blocking.
#pragma once
#include <string_view>

#include "common/result.hpp"
#include "net/fetch_error.hpp"
#include "net/http_access.hpp"
#include "net/release_site.hpp"
#include "net/url.hpp"

namespace tesmarind {

// A response with status 200, or: Blocked (the host, "location", "too many
// redirects"), Http (any other status; its body unread), Network (from `get`).
// The allowed hosts are `site`'s: the program's build settings unless a
// caller (the publisher's tool) checks a site given to it.
Result<HttpResponse, FetchError> getChecked(HttpAccess& client, std::string_view url,
                                            const ReleaseSite& site = builtInReleaseSite());

// Why `url` may not be requested: the Blocked error naming its host; nothing when it may.
std::optional<FetchError> refusalOf(const Url& url, const ReleaseSite& site = builtInReleaseSite());

}  // namespace tesmarind
