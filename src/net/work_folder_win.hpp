// The Windows side of work folders, with the pieces the tests drive directly.
// Stateless; any thread.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/work_folder.hpp"

namespace tesmarind {

// The SDDL text for the process token's user, or nothing when the token, its
// user or the SID's text cannot be read.
std::optional<std::string> currentUserWorkFolderSddl();

// createWorkFolder with a given process id and time stamp (nanoseconds since 1970).
Result<WorkFolder, WorkFolderError> createWorkFolderAt(std::string_view base, std::uint32_t processId,
                                                       std::uint64_t unixNanos);

// The current system time as a FILETIME value (100 ns since 1601).
std::uint64_t preciseFileTimeNow();

}  // namespace tesmarind
