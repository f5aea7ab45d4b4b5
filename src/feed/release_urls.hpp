// Where the release files live, under the release base URL (the build
// setting's, unless a caller gives another site).
// The version and file name must already have passed their checks (the
// version rule, the file-name rule), so the results are always valid URLs.
// Pure, thread-safe.
#pragma once
#include <string>
#include <string_view>

#include "feed/release_info.hpp"
#include "net/download_target.hpp"
#include "net/release_site.hpp"

namespace tesmarind {

// base + "/latest/download/latest.yml": the newest feed (the host may redirect).
std::string feedUrl(const ReleaseSite& site = builtInReleaseSite());
// base + "/download/v" + version + "/latest.yml.sig"
std::string signatureUrl(std::string_view version, const ReleaseSite& site = builtInReleaseSite());
// base + "/download/v" + version + "/" + fileName
std::string installerUrl(std::string_view version, std::string_view fileName,
                         const ReleaseSite& site = builtInReleaseSite());
// The installer download of a checked release: its URL, name, size and digest.
DownloadTarget installerTarget(const ReleaseInfo& release, const ReleaseSite& site = builtInReleaseSite());

}  // namespace tesmarind
