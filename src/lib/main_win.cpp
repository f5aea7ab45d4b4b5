#include <windows.h>

#include "lib/start_failure.hpp"
#include "lib/startup_sequence.hpp"
#include "lib/startup_system_win.hpp"

// The process entry. The DLL search is restricted before anything else runs,
// so that no DLL planted beside the exe (a Downloads folder) is ever loaded.
// Command-line arguments are ignored.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Wine's WinHTTP loads crypt32 on its first TLS connection by rules of its
  // own that ignore the restricted search. Loaded from the system folder now,
  // any later load by name finds this one.
  LoadLibraryExW(L"crypt32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  tesmarind::WinStartupSystem system(tesmarind::startFailure());
  return tesmarind::runStartupSequence(system, tesmarind::startFailure());
}
