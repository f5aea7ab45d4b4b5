// The real download and feed fetch: WinHTTP through the CONNECT proxy to the
// test release host (tools/release-host), which redirects the installer to its
// download domain, with each of the host's fault modes. The CTest fixture's
// host serves the release without faults and has put its CA into the prefix;
// each case here starts a second host on the same release folder and CA with
// its faults. The faults and the errors they give come from
// tests/fixtures/fault_modes.json, which the publisher tool's tests read too.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "common/path_join.hpp"
#include "feed/fetch_release.hpp"
#include "feed/release_info.hpp"
#include "feed/release_urls.hpp"
#include "net/download.hpp"
#include "net/http_client_win.hpp"
#include "net/work_file_access.hpp"
#include "support/host_side_win.hpp"
#include "support/scratch_dir_win.hpp"
#include "verify/feed_key.hpp"
#include "verify/sha512.hpp"

namespace tesmarind {
namespace {

using namespace std::chrono_literals;

const std::string kState = TESMARIND_RELEASE_HOST_STATE;

// The shared table of faults and the errors a client gives for them.
const nlohmann::json& faultTable() {
  static const nlohmann::json table = nlohmann::json::parse(
      test::readFile(test::windowsPath(std::string(TESMARIND_SOURCE_DIR) + "/tests/fixtures/fault_modes.json")));
  return table;
}

// The table's cases that the Windows test `tier` covers.
std::vector<nlohmann::json> casesFor(std::string_view tier) {
  std::vector<nlohmann::json> out;
  for (const auto& c : faultTable()["cases"]) {
    const auto& tiers = c["windows"];
    if (std::find(tiers.begin(), tiers.end(), tier) != tiers.end()) out.push_back(c);
  }
  return out;
}

// A text of the table with the numbers of this run filled in.
std::string filled(std::string text, std::uint64_t size) {
  const std::pair<std::string, std::string> values[] = {
      {"{size}", std::to_string(size)},
      {"{size-1}", std::to_string(size - 1)},
      {"{size+1}", std::to_string(size + 1)},
      {"{stallLimit}", std::to_string(faultTable()["stallLimit"].get<int>())},
      {"{stallPause}", std::to_string(faultTable()["stallPause"].get<int>())}};
  for (const auto& [name, value] : values)
    for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
      text.replace(at, name.size(), value);
  return text;
}

// "--fault a --fault b" for the case's faults.
std::string faultArguments(const nlohmann::json& c, std::uint64_t size) {
  std::string out;
  for (const auto& f : c.value("faults", nlohmann::json::array()))
    out += " --fault '" + filled(f.get<std::string>(), size) + "'";
  return out;
}

// A release host with the given faults ("--fault ..." arguments), stopped by
// its process id when the object goes (its own lifetime bounds it otherwise).
class FaultyHost {
 public:
  FaultyHost(const test::ScratchDir& scratch, const std::string& faults,
             const std::string& releaseDir = kState + "/release") {
    const std::string ports = scratch / "ports.json";
    DeleteFileW(toWide(ports).c_str());
    const std::string tools = std::string(TESMARIND_SOURCE_DIR) + "/tools/release-host";
    // In a subshell of its own so that the server outlives the command.
    const auto started = test::runOnHost(
        "(setsid node '" + tools + "/main.mjs' --dir '" + releaseDir + "' --port-file '" + test::hostPath(ports) +
        "' --ca-dir '" + kState + "/../release-host-ca' --lifetime 180 " + faults + " </dev/null >/dev/null 2>&1 &)");
    if (started != 0) return;
    for (int i = 0; i < 300 && !test::exists(ports); ++i) Sleep(50);
    const std::string text = test::readFile(ports);
    if (text.empty()) return;
    const auto info = nlohmann::json::parse(text);
    pid_ = info["pid"];
    connect_ = info["connect"];
  }
  ~FaultyHost() {
    if (pid_ != 0) test::runOnHost("kill " + std::to_string(pid_));
  }
  FaultyHost(const FaultyHost&) = delete;
  FaultyHost& operator=(const FaultyHost&) = delete;

  bool running() const { return connect_ != 0; }
  std::unique_ptr<HttpAccess> client() const {
    return buildHttpClient(ProxySettings{parseProxyUrl("http://127.0.0.1:" + std::to_string(connect_)), {}});
  }

 private:
  long pid_ = 0;
  int connect_ = 0;
};

class DownloadFromReleaseHost : public ::testing::Test {
 protected:
  void SetUp() override {
    installer = test::readFile(test::windowsPath(kState + "/installer.bin"));
    ASSERT_FALSE(installer.empty()) << "the release host fixture is not running";
    release = ReleaseInfo{"1.2.3", "Tesmarind Launcher Setup 1.2.3.exe",
                          sha512Of({reinterpret_cast<const std::uint8_t*>(installer.data()), installer.size()}),
                          installer.size()};
  }

  struct Outcome {
    Result<std::string, FetchError> path;
    std::string written;  // what the file holds afterwards
    std::uint64_t lastReport = 0;
  };

  // One download from a host with `faults`, into a fresh work folder.
  Outcome download(const std::string& faults, const ReleaseInfo& wanted,
                   std::chrono::seconds stallLimit = downloadStallLimit) {
    FaultyHost host(scratch, faults);
    EXPECT_TRUE(host.running()) << "the release host did not start";
    const auto files = buildWorkFileAccess();
    const auto folder = files->createWorkFolder(scratch.path());
    EXPECT_TRUE(folder);
    if (!host.running() || !folder) return {std::unexpected(fetch::Network{"no host"}), {}, 0};
    std::atomic<bool> cancel{false};
    Outcome out{std::unexpected(fetch::Network{}), {}, 0};
    const auto client = host.client();
    out.path = downloadInstaller(
        *client, *files, installerTarget(wanted), *folder,
        [&](std::uint64_t done, std::uint64_t) { out.lastReport = done; }, cancel,
        DownloadRules{builtInReleaseSite(), stallLimit});
    out.written = test::readFile(joinPath(*folder, wanted.fileName));
    files->removeWorkFolder(*folder);
    return out;
  }

  test::ScratchDir scratch{"release-host-download"};
  std::string installer;
  ReleaseInfo release;
};

TEST_F(DownloadFromReleaseHost, WholeFileWithAndWithoutLength) {
  for (const char* faults : {"", "--fault nolength=1"}) {
    SCOPED_TRACE(faults);
    const auto got = download(faults, release);
    ASSERT_TRUE(got.path) << text(got.path.error());
    EXPECT_EQ(got.written, installer);
    EXPECT_EQ(got.lastReport, installer.size());
  }
}

// Each download fault of the shared table gives its kind and text, and the
// file never holds more than the announced size. A stall is judged by the
// table's shorter no-data limit, so the case takes seconds, not a minute.
TEST_F(DownloadFromReleaseHost, EachFaultGivesItsError) {
  const std::uint64_t size = installer.size();
  const std::chrono::seconds stallLimit(faultTable()["stallLimit"].get<int>());
  for (const auto& c : casesFor("download")) {
    SCOPED_TRACE(c["name"].get<std::string>());
    ReleaseInfo wanted = release;
    // The installer's bytes no longer match the feed: here the feed's digest
    // is changed, which the client cannot tell from a changed file.
    if (c.value("tamper", false)) wanted.sha512[10] ^= 1;
    const auto got = download(faultArguments(c, size), wanted, stallLimit);
    ASSERT_FALSE(got.path);
    EXPECT_EQ(errorKind(got.path.error()), c["kind"].get<std::string>());
    EXPECT_EQ(text(got.path.error()), filled(c["message"], size));
    EXPECT_LE(got.written.size(), size);
  }
}

// Each feed fault of the shared table: the feed and signature fetched as the
// install does, through the program's keys, from a release whose file name
// the program's reader accepts (the fixture's name has spaces, for the
// host's URL handling).
TEST_F(DownloadFromReleaseHost, EachFeedFaultGivesItsError) {
  const std::string releaseDir = test::hostPath(scratch / "feed-release");
  ASSERT_EQ(test::runOnHost("node '" + std::string(TESMARIND_SOURCE_DIR) +
                            "/tools/release-host/make-release.mjs' --installer '" + kState + "/installer.bin' --dir '" +
                            releaseDir + "' --version 1.2.3 --file-name TesmarindLauncherSetup-1.2.3.exe >/dev/null"),
            0);
  ASSERT_TRUE(fetchRelease(*FaultyHost(scratch, "", releaseDir).client(), trustedFeedKeys()))
      << "the release without faults is accepted";
  for (const auto& c : casesFor("feed")) {
    SCOPED_TRACE(c["name"].get<std::string>());
    FaultyHost host(scratch, faultArguments(c, installer.size()), releaseDir);
    ASSERT_TRUE(host.running()) << "the release host did not start";
    const auto client = host.client();
    const auto got = fetchRelease(*client, trustedFeedKeys());
    ASSERT_FALSE(got);
    EXPECT_EQ(errorKind(got.error()), c["kind"].get<std::string>());
    EXPECT_EQ(text(got.error()), filled(c["message"], installer.size()));
  }
}

// A pause longer than WinHTTP's own 30-second receive limit, but under the
// download's 60 s, must not end the transfer.
TEST_F(DownloadFromReleaseHost, StallUnderSixtySecondsThenTheRest) {
  const auto start = std::chrono::steady_clock::now();
  const auto got = download("--fault stall=100000:35", release);
  ASSERT_TRUE(got.path) << text(got.path.error());
  EXPECT_EQ(got.written, installer);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 35s) << "the host did not stall";
}

}  // namespace
}  // namespace tesmarind
