#include <windows.h>

#include "common/startup_trace.hpp"
#include "lib/start_failure.hpp"
#include "lib/startup_sequence.hpp"
#include "lib/startup_system_win.hpp"

// The process entry. The DLL search is restricted before anything else runs,
// so that no DLL planted beside the exe (a Downloads folder) is ever loaded.
// Command-line arguments are ignored.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  TESMARIND_TRACE("entry");
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Wine's WinHTTP and crypt32 load these by name on the first HTTPS request,
  // by rules of their own that ignore the restricted search. Loaded from the
  // system folder now, any later load by name finds them loaded.
  for (const wchar_t* dll : {L"crypt32.dll", L"secur32.dll", L"iphlpapi.dll", L"dhcpcsvc.dll", L"cryptnet.dll"})
    LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  tesmarind::WinStartupSystem system(tesmarind::startFailure());
  return tesmarind::runStartupSequence(system, tesmarind::startFailure());
}
