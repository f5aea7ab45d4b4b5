/*
 * Gathers the Windows implementations of what the engine needs into one EngineCore and moves it
 * into the Engine. Most parts are made here; the event channel and the folder picker come from the
 * caller. The order matters where one part is built from fields set earlier.
 */
#include "lib/engine_factory_win.hpp"

#include "net/http_client_win.hpp"
#include "net/work_file_access.hpp"
#include "net/work_folder.hpp"
#include "procs/file_system_access_win.hpp"
#include "procs/process_list_win.hpp"
#include "procs/program_runner_win.hpp"
#include "procs/registry_access_win.hpp"
#include "procs/shell_access_win.hpp"
#include "procs/system_folders_win.hpp"
#include "verify/feed_key.hpp"

namespace tesmarind {

WorkFolderMaker workFoldersUnder(std::string tempRoot) {
  // The root is moved into the closure, so the maker stays usable after this call returns. The
  // reason for a failed creation is dropped and only "no folder" is passed on.
  return [root = std::move(tempRoot)]() -> std::optional<std::string> {
    auto folder = createWorkFolder(root);
    if (!folder) return std::nullopt;
    return *folder;
  };
}

Engine buildEngine(std::shared_ptr<EventSink> events, std::shared_ptr<FolderPicker> folderPicker) {
  EngineCore core;
  core.http = buildHttpClient();
  core.events = std::move(events);
  // A known folder Windows cannot give stays empty; the engine carries on.
  core.roamingAppData = roamingAppDataFolder();
  core.elevated = processIsElevated();
  core.userProfile = userProfileFolder();
  core.tempRoot = userTempFolder();
  core.closeWait = std::chrono::seconds(10);
  core.registry = std::make_shared<WinRegistryAccess>();
  core.files = buildFileSystemAccess();
  core.processes = buildProcessList();
  core.runner = buildProgramRunner();
  // Reads core.elevated and core.tempRoot, so both must be set above this line.
  core.shell = buildShellAccess(core.elevated, workFoldersUnder(core.tempRoot));
  const auto keys = trustedFeedKeys();
  core.feedKeys.assign(keys.begin(), keys.end());
  core.jobs = std::make_shared<ThreadJobSpawner>();
  core.workFiles = buildWorkFileAccess();
  core.folderPicker = std::move(folderPicker);
  // The function itself is stored, not its result, so the folder is looked up when the engine
  // calls it.
  core.userProgramFiles = userProgramFilesFolder;
  // Makes a new client at each call, separate from the one in core.http.
  core.newHttpAgent = [] { return std::unique_ptr<HttpAccess>(buildHttpClient()); };
  return Engine(std::move(core));
}

}  // namespace tesmarind
