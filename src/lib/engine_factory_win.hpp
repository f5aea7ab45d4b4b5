// Builds the one Engine of the program from the Windows ports, in the order
// the application's setup step relies on. Runs once, on the main thread.
#pragma once
#include <memory>

#include "flow/engine.hpp"
#include "procs/shell_access_win.hpp"

namespace tesmarind {

// `events` is the shell's event channel; `folderPicker` its folder dialog
// (null when the shell has no window to own one).
Engine buildEngine(std::shared_ptr<EventSink> events, std::shared_ptr<FolderPicker> folderPicker);

// The shell services' private folders (the licence's): each a new work folder
// under `tempRoot`, or nothing when none can be made.
WorkFolderMaker workFoldersUnder(std::string tempRoot);

}  // namespace tesmarind
