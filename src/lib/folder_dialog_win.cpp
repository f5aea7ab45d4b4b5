/*
 * Shows the system's folder dialog on the calling thread and turns the choice into a path. Each
 * COM step is nested in the success of the one before, so any failure falls through to the empty
 * result.
 */
#include "lib/folder_dialog_win.hpp"

#include <shobjidl.h>
#include <wrl/client.h>

#include "common/handles_win.hpp"
#include "common/wide_win.hpp"

namespace tesmarind {

std::optional<std::string> FolderDialog::pickFolder() {
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  // S_FALSE: already initialised here; RPC_E_CHANGED_MODE: a multithreaded
  // apartment, in which the dialog still works.
  const UniqueComApartment com(SUCCEEDED(init));
  std::optional<std::string> chosen;
  {
    Microsoft::WRL::ComPtr<IFileOpenDialog> dialog;
    if (SUCCEEDED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                   reinterpret_cast<void**>(dialog.GetAddressOf())))) {
      FILEOPENDIALOGOPTIONS options = 0;
      // The dialog's default options are read first and added to, as SetOptions replaces the whole
      // set.
      dialog->GetOptions(&options);
      dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
      HWND owner = owner_ ? owner_() : nullptr;
      // Cancelling also comes back as a failure code, so it ends with nothing chosen.
      if (SUCCEEDED(dialog->Show(owner))) {
        Microsoft::WRL::ComPtr<IShellItem> item;
        if (SUCCEEDED(dialog->GetResult(&item))) {
          UniqueTaskMemory<PWSTR> path;
          if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, path.put())) && path) chosen = fromWide(path.get());
        }
      }
    }
  }  // the COM objects go before the apartment is left
  return chosen;
}

}  // namespace tesmarind
