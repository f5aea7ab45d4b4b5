// The Windows side of work folders, with the pieces the tests drive directly.
// Stateless; any thread.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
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

// Whether the object open as `object` belongs to this process's user: its
// owner is the token's user or the token's default owner.
bool ownedByCurrentUser(HANDLE object);

// The temporary folder from `query` (GetTempPath2W's contract: the length
// written, 0 on failure with the error in GetLastError, or the size needed
// when the buffer is too small); the error when it cannot be had.
using TempPathQuery = DWORD(WINAPI*)(DWORD size, wchar_t* buffer);
Result<std::string, WorkFolderError> temporaryFolderFrom(TempPathQuery query);

// The sweep with its owner rule given, and a call after each folder is listed
// (tests: Wine reports every file as the user's own, and links are swapped in
// after the listing).
void sweepStaleWorkFolders(std::string_view base, const std::function<bool(HANDLE)>& owned,
                           const std::function<void(const std::wstring&)>& afterListing);

// The current system time as a FILETIME value (100 ns since 1601).
std::uint64_t preciseFileTimeNow();

}  // namespace tesmarind
