#include "net/winhttp_companions_win.hpp"

#include <windows.h>

#include <mutex>

namespace tesmarind {

void loadWinHttpCompanions() {
  static std::once_flag loaded;
  std::call_once(loaded, [] {
    // Held for the life of the process, as the DLLs that load them by name expect.
    for (const wchar_t* dll : {L"crypt32.dll", L"secur32.dll", L"iphlpapi.dll", L"dhcpcsvc.dll", L"cryptnet.dll"})
      LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  });
}

}  // namespace tesmarind
