// The real download under Wine: WinHTTP through the proxy of HTTPS_PROXY from
// the loopback release host into a work folder, timed inside the process
// (Wine's start-up is not counted). Memory: the working set after a small
// warm-up request (TLS and WinHTTP loaded, the pump's thread used once) is the
// idle size; during the download it is sampled at every report, and the
// process's own peak is read at the end.
//   download_wine_bench <size> <sha512 hex> <version> <file name> <work base>
// Prints "name value" lines: seconds, mibps, idle_mib, sampled_peak_mib,
// process_peak_mib, above_idle_mib (the larger of the two peaks, less idle),
// reports (one per chunk written, plus the first), transport_seconds (the same
// transfer again, read and dropped: WinHTTP and TLS alone).
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/handles_win.hpp"
#include "common/thread_start.hpp"
#include "common/wide_win.hpp"
#include "feed/release_info.hpp"
#include "feed/release_urls.hpp"
#include "net/body_pump.hpp"
#include "net/checked_get.hpp"
#include "net/download.hpp"
#include "net/http_client_win.hpp"
#include "net/url.hpp"
#include "net/work_file_access.hpp"
#include "verify/hex.hpp"

namespace {

PROCESS_MEMORY_COUNTERS memory() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters;
}

double mib(std::size_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

// The pump threads of the bench's own transfers, each holding a handle to
// itself, so that the bench can wait for them to end before it ends. Wine 8
// ends a process by signalling every thread its server still counts, and a
// thread that is already in its own exit then crashes the whole process
// (SIGSEGV, exit code 139) after every result was printed; the last pump ends
// just as the bench does. Any thread.
class PumpThreads {
 public:
  tesmarind::ThreadStarter starter() {
    return [this](tesmarind::ThreadWork work) {
      return tesmarind::startThread([this, work = std::move(work)]() mutable {
        HANDLE self = nullptr;
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, SYNCHRONIZE, FALSE, 0);
        {
          const std::lock_guard lock(mutex_);
          threads_.emplace_back(self);
        }
        work();
      });
    };
  }
  // True when every pump started so far has ended within the time.
  bool waitForAll(DWORD milliseconds) {
    const std::lock_guard lock(mutex_);
    for (const auto& thread : threads_)
      if (!thread || WaitForSingleObject(thread.get(), milliseconds) != WAIT_OBJECT_0) return false;
    return true;
  }

 private:
  std::mutex mutex_;
  std::vector<tesmarind::UniqueHandle> threads_;
};

PumpThreads pumps;

// Reads a response body to its end through the pump and drops the bytes;
// the number of bytes, or nothing on any failure.
std::optional<std::uint64_t> drain(tesmarind::Result<tesmarind::HttpResponse, tesmarind::FetchError> response) {
  using namespace tesmarind;
  if (!response || response->status != 200) return std::nullopt;
  auto receiver = pumpBody(std::move(response->body), pumps.starter());
  std::uint64_t bytes = 0;
  for (;;) {
    auto message = receiver.receive(std::chrono::seconds(10));
    if (std::holds_alternative<PumpEnded>(message)) return bytes;
    const auto* chunk = std::get_if<PumpChunk>(&message);
    if (chunk == nullptr) return std::nullopt;
    bytes += chunk->bytes.size();
  }
}

// One small request to the release host.
bool warmUp(tesmarind::HttpAccess& client, const std::string& installer) {
  const auto url = tesmarind::parseUrl(installer);
  return url && drain(client.get("https://" + url->host + "/test/bytes/65536")) == 65536U;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  using namespace tesmarind;
  if (argc < 6) {
    std::fprintf(stderr, "usage: download_wine_bench <size> <sha512 hex> <version> <file name> <work base>\n");
    return 2;
  }
  ReleaseInfo release;
  release.size = std::stoull(fromWide(argv[1]));
  const auto digest = fromHex(fromWide(argv[2]));
  if (!digest || digest->size() != release.sha512.size()) return 2;
  std::copy(digest->begin(), digest->end(), release.sha512.begin());
  release.version = fromWide(argv[3]);
  release.fileName = fromWide(argv[4]);

  const auto client = buildHttpClient();
  const auto files = buildWorkFileAccess();
  const auto folder = files->createWorkFolder(fromWide(argv[5]));
  if (!folder) {
    std::fprintf(stderr, "no work folder\n");
    return 1;
  }
  const std::string url = installerUrl(release.version, release.fileName);
  if (!warmUp(*client, url)) {
    std::fprintf(stderr, "warm-up request failed\n");
    return 1;
  }
  const std::size_t idle = memory().WorkingSetSize;
  std::size_t sampled = idle;
  std::uint64_t reports = 0;
  std::atomic<bool> cancel{false};
  const auto start = std::chrono::steady_clock::now();
  const auto result = downloadInstaller(
      *client, *files, installerTarget(release), *folder,
      [&](std::uint64_t, std::uint64_t) {
        ++reports;
        sampled = std::max(sampled, memory().WorkingSetSize);
      },
      cancel);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::size_t processPeak = memory().PeakWorkingSetSize;
  files->removeWorkFolder(*folder);
  if (!result) {
    std::fprintf(stderr, "download failed: %s\n", text(result.error()).c_str());
    return 1;
  }
  // The same transfer without the file and the hash: what WinHTTP and TLS
  // under Wine cost by themselves.
  const auto transportStart = std::chrono::steady_clock::now();
  if (drain(getChecked(*client, url)) != release.size) {
    std::fprintf(stderr, "transport-only transfer failed\n");
    return 1;
  }
  const double transport = std::chrono::duration<double>(std::chrono::steady_clock::now() - transportStart).count();
  std::printf(
      "seconds %.3f\nmibps %.1f\nidle_mib %.1f\nsampled_peak_mib %.1f\nprocess_peak_mib %.1f\n"
      "above_idle_mib %.1f\nreports %llu\ntransport_seconds %.3f\n",
      seconds, mib(release.size) / seconds, mib(idle), mib(sampled), mib(processPeak),
      mib(std::max(sampled, processPeak) - idle), static_cast<unsigned long long>(reports), transport);
  if (!pumps.waitForAll(10000)) {
    std::fprintf(stderr, "a pump thread did not end within 10 s\n");
    return 1;
  }
  return 0;
}
