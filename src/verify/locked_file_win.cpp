/*
 * Runs the file check with the file access from buildWorkFileAccess, which is released once the
 * check returns.
 */
#include "net/work_file_access.hpp"
#include "verify/locked_file.hpp"

namespace tesmarind {

Result<LockedFile, FileCheckError> verifyLockedFile(std::string_view path,
                                                    const std::array<std::uint8_t, 64>& expectedSha512) {
  const auto files = buildWorkFileAccess();
  return verifyLockedFile(*files, path, expectedSha512);
}

}  // namespace tesmarind
