// The download's file port on Linux, for the publisher's tool: work folders
// made with mkdtemp (mode 0700), target files created new (never through a
// link), files read back for the file check. Linux has no share modes, so a
// held file is only open for reading; nothing else runs it here. Stateless.
#pragma once
#include <memory>

#include "net/work_file_access.hpp"

namespace tesmarind::feedtool {

std::unique_ptr<WorkFileAccess> buildPosixWorkFiles();

}  // namespace tesmarind::feedtool
