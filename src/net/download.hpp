// The installer download: one streamed transfer into a new file of a work
// folder, with the size and SHA-512 checked on the way, progress reports,
// the 60-second stall rule and cancellation. Blocking; runs on the calling
// (install job's) thread and uses one pump thread for the body.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "common/result.hpp"
#include "net/fetch_error.hpp"
#include "net/download_target.hpp"
#include "net/http_access.hpp"
#include "net/release_site.hpp"
#include "common/clock.hpp"
#include "net/work_file_access.hpp"

namespace tesmarind {

// Called once with (0, size) when the response is accepted and after every
// chunk written, on the downloading thread. Pacing is the receiver's business.
using ProgressReport = std::function<void(std::uint64_t transferred, std::uint64_t total)>;

// How long the download waits for a chunk before it looks at the cancel flag
// and the stall clock, and how long without a chunk counts as a stall.
inline constexpr std::chrono::milliseconds downloadPollInterval{200};
inline constexpr std::chrono::seconds downloadStallLimit{60};

// Downloads target.url into target.fileName in the work folder. Success: the
// file's path, complete, closed, with the target's size and digest. Failure: the file may be
// left partly written; the caller removes the whole work folder. The clock is
// replaced only by tests.
[[nodiscard]] Result<std::string, FetchError> downloadInstaller(
    HttpAccess& client, WorkFileAccess& files, const DownloadTarget& target, const WorkFolder& workFolder,
    const ProgressReport& report, const std::atomic<bool>& cancelFlag, Clock& clock = steadyClock());

// What the program's download always uses, for a caller that checks a
// release before any client sees it: another site's allowed hosts, and a
// shorter stall limit so that a check of the stall rule need not wait a minute.
struct DownloadRules {
  const ReleaseSite& site = builtInReleaseSite();
  std::chrono::seconds stallLimit = downloadStallLimit;
};

// The same download under `rules`.
[[nodiscard]] Result<std::string, FetchError> downloadInstaller(
    HttpAccess& client, WorkFileAccess& files, const DownloadTarget& target, const WorkFolder& workFolder,
    const ProgressReport& report, const std::atomic<bool>& cancelFlag, const DownloadRules& rules,
    Clock& clock = steadyClock());

}  // namespace tesmarind
