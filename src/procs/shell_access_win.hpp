// The Windows ShellAccess. `elevated` is whether this process runs elevated
// (then programs are started through the desktop shell so that they do not
// inherit it); `tempRoot` is where the licence's work folder is made.
// Immutable after construction; any thread.
#pragma once
#include <memory>
#include <string>

#include "procs/shell_access.hpp"

namespace tesmarind {

std::unique_ptr<ShellAccess> buildShellAccess(bool elevated, std::string tempRoot);

}  // namespace tesmarind
