#include "lib/folder_dialog_win.hpp"

#include <shobjidl.h>

#include "common/wide_win.hpp"

namespace tesmarind {
namespace {

template <class T>
struct ComPtr {
  T* p = nullptr;
  ~ComPtr() {
    if (p) p->Release();
  }
  T** out() { return &p; }
  T* operator->() const { return p; }
};

}  // namespace

std::optional<std::string> FolderDialog::pickFolder() {
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  // S_FALSE: already initialised here; RPC_E_CHANGED_MODE: a multithreaded
  // apartment, in which the dialog still works.
  const bool uninit = SUCCEEDED(init);
  std::optional<std::string> chosen;
  {
    ComPtr<IFileOpenDialog> dialog;
    if (SUCCEEDED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                   reinterpret_cast<void**>(dialog.out())))) {
      FILEOPENDIALOGOPTIONS options = 0;
      dialog->GetOptions(&options);
      dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
      HWND owner = owner_ ? owner_() : nullptr;
      if (SUCCEEDED(dialog->Show(owner))) {
        ComPtr<IShellItem> item;
        if (SUCCEEDED(dialog->GetResult(item.out()))) {
          PWSTR path = nullptr;
          if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) && path) {
            chosen = fromWide(path);
            CoTaskMemFree(path);
          }
        }
      }
    }
  }
  if (uninit) CoUninitialize();
  return chosen;
}

}  // namespace tesmarind
