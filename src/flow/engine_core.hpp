// The engine's fixed configuration and its ports, filled once when the engine
// is built and never changed afterwards; shared read-only by every thread.
#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/thread_start.hpp"
#include "common/clock.hpp"
#include "flow/event_sink.hpp"
#include "flow/folder_picker.hpp"
#include "flow/job_spawner.hpp"
#include "net/http_access.hpp"
#include "net/work_file_access.hpp"
#include "procs/file_system_access.hpp"
#include "procs/process_list.hpp"
#include "procs/program_runner.hpp"
#include "procs/registry_access.hpp"
#include "procs/shell_access.hpp"
#include "verify/feed_key.hpp"

namespace tesmarind {

struct EngineCore {
  std::string roamingAppData;  // empty when Windows cannot give it
  std::string userProfile;     // empty when Windows cannot give it
  std::string tempRoot;
  std::chrono::nanoseconds closeWait = std::chrono::seconds(10);
  std::vector<FeedKey> feedKeys;  // primary first
  bool elevated = false;

  std::shared_ptr<HttpAccess> http;
  std::shared_ptr<const RegistryAccess> registry;
  std::shared_ptr<const FileSystemAccess> files;
  std::shared_ptr<const ProcessList> processes;
  std::shared_ptr<const ProgramRunner> runner;
  std::shared_ptr<const ShellAccess> shell;
  std::shared_ptr<EventSink> events;
  std::shared_ptr<JobSpawner> jobs;
  // Work folders and the download's files (the download and the file check).
  std::shared_ptr<WorkFileAccess> workFiles;

  // Shell-side and timing seams.
  std::shared_ptr<FolderPicker> folderPicker;  // null: the caller has no window to own a dialog
  std::shared_ptr<Clock> clock = std::make_shared<SteadyClock>();
  // The user's programs folder, looked up each time the default folder is needed.
  std::function<std::string()> userProgramFiles;
  // A new HTTP agent with the engine's settings, for the initial state's size query.
  std::function<std::unique_ptr<HttpAccess>()> newHttpAgent;
  // How long the initial state waits for the feed before it answers without a size.
  std::chrono::nanoseconds sizeWait = std::chrono::seconds(4);
  // Starts the size query's thread (tests refuse threads here).
  ThreadStarter threads = startThread;
};

}  // namespace tesmarind
