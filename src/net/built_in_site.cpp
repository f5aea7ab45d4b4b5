#include "build_settings.hpp"
#include "net/release_site.hpp"

namespace tesmarind {

const ReleaseSite& builtInReleaseSite() {
  static const ReleaseSite site{std::string(settings::releaseBaseUrl), std::string(settings::releaseHost),
                                std::string(settings::downloadDomain)};
  return site;
}

}  // namespace tesmarind
