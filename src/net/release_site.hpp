// Where releases come from: the release base URL, the release host and the
// download domain. The program's own are its build settings; the publisher's
// tool takes them from its command line, and both are held to the same rules
// (the build's configuration runs siteProblem). Plain values; thread-safe.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tesmarind {

struct ReleaseSite {
  std::string baseUrl;         // https://<releaseHost>/.../releases
  std::string releaseHost;     // the one host the feed and signature come from
  std::string downloadDomain;  // installers may redirect to any subdomain of it
};

// The build settings of this program.
const ReleaseSite& builtInReleaseSite();

// The first rule `site` breaks, as "SETTING: why (it is 'value')", SETTING
// being the build setting's name; nothing when it is sound. `forRelease` adds
// the release build's rule against names reserved for tests and examples.
std::optional<std::string> siteProblem(const ReleaseSite& site, bool forRelease);

}  // namespace tesmarind
