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
  tesmarind::WinStartupSystem system(tesmarind::startFailure());
  return tesmarind::runStartupSequence(system, tesmarind::startFailure());
}
