// The Windows ShellAccess. `elevated` is whether this process runs elevated:
// then programs are started through the desktop shell, so that they do not
// inherit the elevation. `newWorkFolder` makes the licence's private folder
// (a work folder under the user's temporary folder) or answers nothing.
// Immutable after construction; any thread.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "procs/shell_access.hpp"

namespace tesmarind {

using WorkFolderMaker = std::function<std::optional<std::string>()>;

std::unique_ptr<ShellAccess> buildShellAccess(bool elevated, WorkFolderMaker newWorkFolder);

// Starts `path` (a program or a document) through explorer.exe in the Windows
// folder, which opens it in the user's own unelevated context; explorer runs
// as a child of the desktop shell when there is one. Does not wait.
Result<void, std::string> startViaShell(std::string_view path);

}  // namespace tesmarind
