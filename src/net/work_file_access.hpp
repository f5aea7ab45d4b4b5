// Port: the file operations of the download and of the file check, and the
// work folders that hold those files, so that the download runs natively
// against a fake. One Windows implementation (work_file_access_win.hpp).
// Implementations are stateless and may be called from any thread; each
// returned file object belongs to one thread at a time.
#pragma once
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "net/work_folder.hpp"
#include "verify/locked_file.hpp"

namespace tesmarind {

// A new file open for writing only; others may only read it meanwhile.
// Dropping it closes the handle.
class TargetFile {
 public:
  virtual ~TargetFile() = default;
  // Writes every byte, repeating partial and interrupted writes.
  // Error: the system error text.
  virtual Result<void, std::string> writeAll(std::span<const std::byte> bytes) = 0;
};

class WorkFileAccess {
 public:
  virtual ~WorkFileAccess() = default;

  virtual Result<WorkFolder, WorkFolderError> createWorkFolder(std::string_view base) = 0;
  virtual void removeWorkFolder(std::string_view folder) = 0;

  // Creates the file new: fails (system error text) if any file, folder or
  // link of that name exists; an existing link is not followed.
  virtual Result<std::unique_ptr<TargetFile>, std::string> createNewFile(std::string_view path) = 0;

  // Opens an existing file for reading only, sharing it for reading only.
  // Error: the system error text.
  virtual Result<std::unique_ptr<HeldFile>, std::string> openHeld(std::string_view path) = 0;
};

// Windows (work_file_access_win.cpp).
std::unique_ptr<WorkFileAccess> buildWorkFileAccess();

}  // namespace tesmarind
