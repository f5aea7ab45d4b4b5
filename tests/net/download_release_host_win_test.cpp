// The real download: WinHTTP through the CONNECT proxy to the test release
// host (tools/release-host), which redirects the installer to its download
// domain, with each of the host's fault modes. The CTest fixture's host serves
// the release without faults and has put its CA into the prefix; each case
// here starts a second host on the same release folder and CA with its faults.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>

#include "common/path_join.hpp"
#include "feed/release_info.hpp"
#include "feed/release_urls.hpp"
#include "net/download.hpp"
#include "net/http_client_win.hpp"
#include "net/work_file_access.hpp"
#include "support/host_side_win.hpp"
#include "support/scratch_dir_win.hpp"
#include "verify/sha512.hpp"

namespace tesmarind {
namespace {

using namespace std::chrono_literals;

const std::string kState = TESMARIND_RELEASE_HOST_STATE;

// A release host with the given faults ("--fault ..." arguments), stopped by
// its process id when the object goes (its own lifetime bounds it otherwise).
class FaultyHost {
 public:
  FaultyHost(const test::ScratchDir& scratch, const std::string& faults) {
    const std::string ports = scratch / "ports.json";
    DeleteFileW(toWide(ports).c_str());
    const std::string tools = std::string(TESMARIND_SOURCE_DIR) + "/tools/release-host";
    // In a subshell of its own so that the server outlives the command.
    const auto started = test::runOnHost(
        "(setsid node '" + tools + "/main.mjs' --dir '" + kState + "/release' --port-file '" + test::hostPath(ports) +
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
  Outcome download(const std::string& faults, const ReleaseInfo& wanted) {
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
        [&](std::uint64_t done, std::uint64_t) { out.lastReport = done; }, cancel);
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

// The same errors as over the fake client, and never more than the announced
// size in the file.
TEST_F(DownloadFromReleaseHost, EachFaultGivesItsError) {
  const std::uint64_t size = installer.size();
  ReleaseInfo wrongDigest = release;
  wrongDigest.sha512[10] ^= 1;
  struct Case {
    std::string faults;
    const ReleaseInfo& wanted;
    FetchError error;
  };
  const Case cases[] = {
      {"--fault length=" + std::to_string(size + 1), release, fetch::SizeMismatch{size, size + 1}},
      // Counted in the Content-Length: refused from the head.
      {"--fault extra=1", release, fetch::SizeMismatch{size, size + 1}},
      // Without a length: refused when the extra byte arrives.
      {"--fault nolength=1 --fault extra=1", release, fetch::SizeMismatch{size, size + 1}},
      {"--fault truncate=" + std::to_string(size - 1), release, fetch::SizeMismatch{size, size - 1}},
      {"--fault nolength=1 --fault truncate=" + std::to_string(size - 1), release,
       fetch::Network{"short download: " + std::to_string(size - 1) + " of " + std::to_string(size) + " bytes"}},
      // The full length announced, the connection closed a byte early: Wine's
      // WinHTTP ends the body there (Windows may report the reset instead).
      {"--fault cut=" + std::to_string(size - 1), release,
       fetch::Network{"short download: " + std::to_string(size - 1) + " of " + std::to_string(size) + " bytes"}},
      {"", wrongDigest, fetch::ChecksumMismatch{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.faults);
    const auto got = download(c.faults, c.wanted);
    ASSERT_FALSE(got.path);
    EXPECT_EQ(got.path.error(), c.error) << text(got.path.error());
    EXPECT_LE(got.written.size(), size);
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
