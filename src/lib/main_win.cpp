#include <windows.h>

// The process entry. The DLL search is restricted before anything else runs,
// so that no DLL planted beside the exe (a Downloads folder) is ever loaded.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  return 0;
}
