// Port: the shell's folder dialog, owned by the program's window. Blocks the
// calling thread (a blocking-pool thread) until the user picks or cancels.
// Answers a local file-system path, or nothing when cancelled or when the pick
// is not a file-system folder. Implemented by the shell.
#pragma once
#include <optional>
#include <string>

namespace tesmarind {

class FolderPicker {
 public:
  virtual ~FolderPicker() = default;
  virtual std::optional<std::string> pickFolder() = 0;
};

}  // namespace tesmarind
