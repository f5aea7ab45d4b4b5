#include "net/download.hpp"

#include <variant>

#include "feed/release_info.hpp"
#include "feed/release_urls.hpp"
#include "net/body_pump.hpp"
#include "net/checked_get.hpp"
#include "procs/installed_record.hpp"
#include "verify/sha512.hpp"

namespace tesmarind {
namespace {

using std::chrono::duration_cast;
using std::chrono::seconds;

std::string stallText() { return "no data for " + std::to_string(downloadStallLimit.count()) + " s"; }

std::string shortText(std::uint64_t transferred, std::uint64_t size) {
  return "short download: " + std::to_string(transferred) + " of " + std::to_string(size) + " bytes";
}

// The body loop, from the accepted response to the end. Leaving it drops the
// pump's receiver first (the pump stops at its next chunk and closes the
// connection); the caller's file handle is closed after that.
Result<void, FetchError> receiveBody(ChunkReceiver receiver, TargetFile& file, const ReleaseInfo& release,
                                     const ProgressReport& report, const std::atomic<bool>& cancelFlag,
                                     MonotonicClock& clock) {
  Sha512 digest;
  std::uint64_t transferred = 0;
  auto lastChunk = clock.now();
  report(0, release.size);
  if (cancelFlag.load()) return std::unexpected(fetch::Cancelled{});
  for (;;) {
    PumpMessage message = receiver.receive(downloadPollInterval);
    if (auto* chunk = std::get_if<PumpChunk>(&message)) {
      lastChunk = clock.now();
      transferred += chunk->bytes.size();
      // The extra bytes are neither hashed nor written: the file never holds
      // more than the feed announced.
      if (transferred > release.size) return std::unexpected(fetch::SizeMismatch{release.size, transferred});
      digest.update(std::span<const std::byte>(chunk->bytes));
      if (auto written = file.writeAll(chunk->bytes); !written)
        return std::unexpected(fetch::Disk{std::move(written.error())});
      report(transferred, release.size);
      if (cancelFlag.load()) return std::unexpected(fetch::Cancelled{});
    } else if (auto* failure = std::get_if<PumpReadError>(&message)) {
      return std::unexpected(fetch::Network{std::move(failure->text)});
    } else if (std::holds_alternative<PumpTimedOut>(message)) {
      if (duration_cast<seconds>(clock.now() - lastChunk) >= downloadStallLimit)
        return std::unexpected(fetch::Network{stallText()});
      if (cancelFlag.load()) return std::unexpected(fetch::Cancelled{});
    } else {  // PumpEnded: the body is complete
      if (transferred != release.size) return std::unexpected(fetch::Network{shortText(transferred, release.size)});
      if (digest.finish() != release.sha512) return std::unexpected(fetch::ChecksumMismatch{});
      return {};
    }
  }
}

}  // namespace

Result<std::string, FetchError> downloadInstaller(HttpAccess& client, WorkFileAccess& files,
                                                  const ReleaseInfo& release, const WorkFolder& workFolder,
                                                  const ProgressReport& report,
                                                  const std::atomic<bool>& cancelFlag, MonotonicClock& clock) {
  const std::string path = joinPath(workFolder, release.fileName);
  auto file = files.createNewFile(path);
  if (!file) return std::unexpected(fetch::Disk{std::move(file.error())});
  auto response = getChecked(client, installerUrl(release.version, release.fileName));
  if (!response) return std::unexpected(std::move(response.error()));
  // A declared length is only used to refuse early, never to change the total.
  if (response->contentLength && *response->contentLength != release.size)
    return std::unexpected(fetch::SizeMismatch{release.size, *response->contentLength});
  auto received = receiveBody(pumpBody(std::move(response->body)), **file, release, report, cancelFlag, clock);
  if (!received) return std::unexpected(std::move(received.error()));
  return path;
}

}  // namespace tesmarind
