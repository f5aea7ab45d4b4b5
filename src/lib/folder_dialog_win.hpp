// The Windows folder dialog (IFileOpenDialog with FOS_PICKFOLDERS) owned by the
// program's window, so that it stays in front of the page and the page cannot be
// used while it is open. Call from any thread except a window's own: each call
// runs the dialog on the calling thread with COM initialised there (apartment).
#pragma once
#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "flow/folder_picker.hpp"

namespace tesmarind {

class FolderDialog final : public FolderPicker {
 public:
  // `owner` gives the window that owns the dialog at the moment it opens
  // (null: none).
  explicit FolderDialog(std::function<HWND()> owner) : owner_(std::move(owner)) {}
  // The chosen folder's file-system path; nothing when the user cancels, picks
  // something that is not a file-system folder, or the dialog cannot open.
  std::optional<std::string> pickFolder() override;

 private:
  std::function<HWND()> owner_;
};

}  // namespace tesmarind
