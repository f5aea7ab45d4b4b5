// A release as the release host publishes it: the installer bytes, latest.yml
// naming them, and latest.yml.sig signed with a test key (native tests only).
// serve() puts all three on a FakeHttp at the program's URLs.
#pragma once
#include <array>
#include <string>

#include "doubles/fake_http.hpp"
#include "feed/release_info.hpp"
#include "feed/release_urls.hpp"
#include "support/bytes.hpp"
#include "support/test_keys.hpp"
#include "verify/base64.hpp"
#include "verify/sha512.hpp"

namespace tesmarind::test {

struct SignedRelease {
  ReleaseInfo info;
  std::string installer;
  std::string latestYml;
  std::string signature;
};

inline SignedRelease makeRelease(const std::string& version, std::string installer) {
  SignedRelease r;
  r.installer = std::move(installer);
  r.info.version = version;
  r.info.fileName = "TesmarindLauncher-Setup-" + version + ".exe";
  r.info.sha512 = tesmarind::sha512Of(bytesOf(r.installer));
  r.info.size = r.installer.size();
  const std::string digest = encodeBase64(r.info.sha512);
  r.latestYml = "version: " + version + "\nfiles:\n  - url: " + r.info.fileName + "\n    sha512: " + digest +
                "\n    size: " + std::to_string(r.info.size) + "\npath: " + r.info.fileName + "\nsha512: " + digest +
                "\nreleaseDate: '2026-12-01T10:00:00.000Z'\n";
  r.signature = signatureFileFor(r.latestYml);
  return r;
}

// The feed, its signature and the installer at the program's URLs.
inline void serve(FakeHttp& http, const SignedRelease& r) {
  http.on(feedUrl(), FakeResponse::ok(r.latestYml));
  http.on(signatureUrl(r.info.version), FakeResponse::ok(r.signature));
  http.on(installerUrl(r.info.version, r.info.fileName), FakeResponse::ok(r.installer));
}

}  // namespace tesmarind::test
