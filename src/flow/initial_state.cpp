#include "flow/initial_state.hpp"

#include <cmath>
#include <condition_variable>
#include <mutex>

#include "common/startup_trace.hpp"
#include "feed/fetch_release.hpp"
#include "flow/discovery.hpp"
#include "procs/folder_rules.hpp"

namespace tesmarind {
namespace {

// The size query's hand-over. The query thread may outlive the command that
// waited for it, so both hold the mailbox and a late answer lands harmlessly.
struct SizeMailbox {
  std::mutex mutex;
  std::condition_variable arrived;
  bool done = false;
  std::optional<std::uint64_t> bytes;
};

// Reads the feed on a thread of its own with a new HTTP agent and waits for
// its size until `wait` after the thread started; nothing when late or failed.
std::optional<std::uint64_t> feedSizeWithin(const EngineCore& core) {
  auto mailbox = std::make_shared<SizeMailbox>();
  const auto deadline = std::chrono::steady_clock::now() + core.sizeWait;
  const bool started = startDetached(core.threads, [mailbox, agentFactory = core.newHttpAgent, keys = core.feedKeys] {
    std::optional<std::uint64_t> bytes;
    if (auto agent = agentFactory ? agentFactory() : nullptr) {
      if (auto release = fetchRelease(*agent, keys)) bytes = release->size;
    }
    std::lock_guard lock(mailbox->mutex);
    mailbox->bytes = bytes;
    mailbox->done = true;
    mailbox->arrived.notify_all();
  });
  if (!started) return std::nullopt;  // no thread for the query: the page goes without a size
  std::unique_lock lock(mailbox->mutex);
  if (!mailbox->arrived.wait_until(lock, deadline, [&] { return mailbox->done; })) return std::nullopt;
  return mailbox->bytes;
}

nlohmann::json installedJson(const std::optional<InstalledRecord>& record) {
  if (!record) return nullptr;
  return {{"version", record->version.value_or("")}, {"folder", record->folder}};
}

}  // namespace

std::optional<double> sizeInMiB(std::uint64_t bytes) {
  const double tenths = std::round(static_cast<double>(bytes) / 1048576.0 * 10.0) / 10.0;
  if (!std::isfinite(tenths)) return std::nullopt;
  return tenths;
}

nlohmann::json getState(const Engine& engine) {
  const auto& core = engine.core();
  const auto installed = findInstalled(engine);
  const auto bytes = feedSizeWithin(core);
  const auto size = bytes ? sizeInMiB(*bytes) : std::nullopt;
  const std::string folder = defaultInstallFolder(core.userProgramFiles ? core.userProgramFiles() : "");
  TESMARIND_TRACE("get_state ready");
  return {{"installed", installedJson(installed)},
          {"folder", folder},
          {"folderProtected", isProtectedFolder(folder, core.elevated, core.userProfile, *core.files)},
          {"size", size ? nlohmann::json(*size) : nlohmann::json(nullptr)}};
}

nlohmann::json chooseFolder(const Engine& engine, FolderPicker& picker) {
  const auto& core = engine.core();
  const auto picked = picker.pickFolder();
  if (!picked) return nullptr;
  // An unusable pick leaves the page's folder as it was; it says nothing.
  const auto folder = installFolderFor(*picked);
  if (!folder) return nullptr;
  return {{"folder", *folder}, {"protected", isProtectedFolder(*folder, core.elevated, core.userProfile, *core.files)}};
}

}  // namespace tesmarind
