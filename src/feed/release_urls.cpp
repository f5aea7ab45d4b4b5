/*
 * Builds the release URLs by joining text onto the site's base URL as it stands, with nothing
 * escaped, so a base that ended in a slash would give a double one.
 */
#include "feed/release_urls.hpp"

namespace tesmarind {
namespace {

std::string releaseFile(std::string_view version, std::string_view fileName, const ReleaseSite& site) {
  std::string url = site.baseUrl;
  // The "v" is added here, so the version comes without it: 1.2.3 and a.exe give base +
  // "/download/v1.2.3/a.exe".
  url += "/download/v";
  url += version;
  url += '/';
  url += fileName;
  return url;
}

}  // namespace

std::string feedUrl(const ReleaseSite& site) { return site.baseUrl + "/latest/download/latest.yml"; }

std::string signatureUrl(std::string_view version, const ReleaseSite& site) {
  return releaseFile(version, "latest.yml.sig", site);
}

std::string installerUrl(std::string_view version, std::string_view fileName, const ReleaseSite& site) {
  return releaseFile(version, fileName, site);
}

DownloadTarget installerTarget(const ReleaseInfo& release, const ReleaseSite& site) {
  return {installerUrl(release.version, release.fileName, site), release.fileName, release.size, release.sha512};
}

}  // namespace tesmarind
