// The Windows FileSystemAccess (GetDiskFreeSpaceExW, a probe file,
// GetFileAttributesExW, FindFirstFileExW, GetFinalPathNameByHandleW).
// Stateless; any thread.
#pragma once
#include <memory>

#include "procs/file_system_access.hpp"

namespace tesmarind {

std::unique_ptr<FileSystemAccess> buildFileSystemAccess();

}  // namespace tesmarind
