// Checks the build settings while the build is configured, with the
// program's own rules and its own Base64 and curve code, so that a setting
// the program could never work with stops the configuration instead of every
// install. Built for the host and run by cmake/settings_checks.cmake:
//   settings_check <release 0|1> <base URL> <release host> <download domain> <feed keys>
// Exit 0 when the settings are sound; otherwise 1 with the reason on stdout.
#include <cstdio>
#include <string>

#include "net/release_site.hpp"
#include "verify/feed_key_setting.hpp"

int main(int argc, char** argv) {
  using namespace tesmarind;
  if (argc != 6) {
    std::puts("usage: settings_check <release 0|1> <base URL> <release host> <download domain> <feed keys>");
    return 2;
  }
  const ReleaseSite site{argv[2], argv[3], argv[4]};
  if (const auto problem = siteProblem(site, std::string(argv[1]) == "1")) {
    std::printf("%s\n", problem->c_str());
    return 1;
  }
  if (const auto keys = readFeedKeySetting(argv[5]); !keys) {
    std::printf("TESMARIND_FEED_KEYS: %s\n", keys.error().c_str());
    return 1;
  }
  return 0;
}
