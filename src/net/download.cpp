#include "net/download.hpp"

#include <variant>

#include "common/path_join.hpp"
#include "net/body_pump.hpp"
#include "net/checked_get.hpp"
#include "verify/sha512.hpp"

namespace tesmarind {
namespace {

using std::chrono::duration_cast;
using std::chrono::seconds;

std::string stallText(std::chrono::seconds limit) { return "no data for " + std::to_string(limit.count()) + " s"; }

std::string shortText(std::uint64_t transferred, std::uint64_t size) {
  return "short download: " + std::to_string(transferred) + " of " + std::to_string(size) + " bytes";
}

// The body loop, from the accepted response to the end. Leaving it drops the
// pump's receiver first (the pump stops at its next chunk and closes the
// connection); the caller's file handle is closed after that.
Result<void, FetchError> receiveBody(ChunkReceiver receiver, TargetFile& file, const DownloadTarget& target,
                                     const ProgressReport& report, const std::atomic<bool>& cancelFlag,
                                     std::chrono::seconds stallLimit, Clock& clock) {
  Sha512 digest;
  std::uint64_t transferred = 0;
  auto lastChunk = clock.now();
  report(0, target.size);
  if (cancelFlag.load()) return std::unexpected(fetch::Cancelled{});
  for (;;) {
    PumpMessage message = receiver.receive(downloadPollInterval);
    if (auto* chunk = std::get_if<PumpChunk>(&message)) {
      lastChunk = clock.now();
      transferred += chunk->bytes.size();
      // The extra bytes are neither hashed nor written: the file never holds
      // more than the feed announced.
      if (transferred > target.size) return std::unexpected(fetch::SizeMismatch{target.size, transferred});
      digest.update(std::span<const std::byte>(chunk->bytes));
      if (auto written = file.writeAll(chunk->bytes); !written)
        return std::unexpected(fetch::Disk{std::move(written.error())});
      report(transferred, target.size);
      if (cancelFlag.load()) return std::unexpected(fetch::Cancelled{});
    } else if (auto* failure = std::get_if<PumpReadError>(&message)) {
      return std::unexpected(fetch::Network{std::move(failure->text)});
    } else if (std::holds_alternative<PumpTimedOut>(message)) {
      if (duration_cast<seconds>(clock.now() - lastChunk) >= stallLimit)
        return std::unexpected(fetch::Network{stallText(stallLimit)});
      if (cancelFlag.load()) return std::unexpected(fetch::Cancelled{});
    } else {  // PumpEnded: the body is complete
      if (transferred != target.size) return std::unexpected(fetch::Network{shortText(transferred, target.size)});
      if (digest.finish() != target.sha512) return std::unexpected(fetch::ChecksumMismatch{});
      return {};
    }
  }
}

}  // namespace

Result<std::string, FetchError> downloadInstaller(HttpAccess& client, WorkFileAccess& files,
                                                  const DownloadTarget& target, const WorkFolder& workFolder,
                                                  const ProgressReport& report, const std::atomic<bool>& cancelFlag,
                                                  Clock& clock) {
  return downloadInstaller(client, files, target, workFolder, report, cancelFlag, DownloadRules{}, clock);
}

Result<std::string, FetchError> downloadInstaller(HttpAccess& client, WorkFileAccess& files,
                                                  const DownloadTarget& target, const WorkFolder& workFolder,
                                                  const ProgressReport& report, const std::atomic<bool>& cancelFlag,
                                                  const DownloadRules& rules, Clock& clock) {
  const std::string path = joinPath(workFolder, target.fileName);
  auto file = files.createNewFile(path);
  if (!file) return std::unexpected(fetch::Disk{std::move(file.error())});
  auto response = getChecked(client, target.url, rules.site);
  if (!response) return std::unexpected(std::move(response.error()));
  // A declared length is only used to refuse early, never to change the total.
  if (response->contentLength && *response->contentLength != target.size)
    return std::unexpected(fetch::SizeMismatch{target.size, *response->contentLength});
  auto received =
      receiveBody(pumpBody(std::move(response->body)), **file, target, report, cancelFlag, rules.stallLimit, clock);
  if (!received) return std::unexpected(std::move(received.error()));
  return path;
}

}  // namespace tesmarind
