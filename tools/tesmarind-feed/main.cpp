// tesmarind-feed: the release publisher's tool.
//   tesmarind-feed keygen NAME
//   tesmarind-feed sign [--force] --key KEYFILE latest.yml
//   tesmarind-feed release [--force] --key KEYFILE --version X.Y.Z INSTALLER
//   tesmarind-feed verify --keys NAME:B64[,NAME:B64] FILE SIGFILE
//   tesmarind-feed check latest.yml
//   tesmarind-feed preflight --base-url URL --release-host HOST --download-domain DOMAIN
//       --primary-key NAME:B64 --backup-key NAME:B64 [--ca-file PEM] [--json] [--feed-only]
//       [--no-data-limit SECONDS] [--allow-test-names]
#include <iostream>
#include <vector>

#include "commands.hpp"
#include "preflight.hpp"

int main(int argc, char** argv) {
  using namespace tesmarind::feedtool;
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (!args.empty()) {
    const std::span<const std::string_view> rest(args.begin() + 1, args.end());
    if (args[0] == "keygen") return keygen(rest);
    if (args[0] == "sign") return sign(rest);
    if (args[0] == "release") return release(rest);
    if (args[0] == "verify") return verify(rest);
    if (args[0] == "check") return check(rest);
    if (args[0] == "preflight") return preflight(rest);
  }
  std::cerr << "usage: tesmarind-feed keygen NAME | sign [--force] --key KEYFILE latest.yml | release [--force] --key "
               "KEYFILE --version X.Y.Z INSTALLER | verify --keys NAME:B64[,NAME:B64] "
               "FILE SIGFILE | check latest.yml | preflight --base-url URL --release-host HOST --download-domain "
               "DOMAIN --primary-key NAME:B64 --backup-key NAME:B64 [--ca-file PEM] [--json] [--feed-only] "
               "[--no-data-limit SECONDS] [--allow-test-names]\n";
  return 2;
}
