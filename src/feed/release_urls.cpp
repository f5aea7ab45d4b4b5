/*
 * Joins the release base URL with fixed paths, the version and the file name. Nothing is escaped
 * or checked on the way, so a bad part would end up in the address as it is.
 */
#include "feed/release_urls.hpp"

#include "build_settings.hpp"

namespace tesmarind {
namespace {

std::string releaseFile(std::string_view version, std::string_view fileName) {
  std::string url(settings::releaseBaseUrl);
  // The version text has no "v" of its own: "1.0.12" gives "/download/v1.0.12/".
  url += "/download/v";
  url += version;
  url += '/';
  url += fileName;
  return url;
}

}  // namespace

std::string feedUrl() { return std::string(settings::releaseBaseUrl) + "/latest/download/latest.yml"; }

std::string signatureUrl(std::string_view version) { return releaseFile(version, "latest.yml.sig"); }

std::string installerUrl(std::string_view version, std::string_view fileName) { return releaseFile(version, fileName); }

DownloadTarget installerTarget(const ReleaseInfo& release) {
  return {installerUrl(release.version, release.fileName), release.fileName, release.size, release.sha512};
}

}  // namespace tesmarind
