// The least a window on screen costs: register a class, create the program's
// 800 × 360 popup centred on the screen, show it, say so in the start-up
// trace, exit.
#include <windows.h>

#include "common/startup_trace.hpp"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  TESMARIND_TRACE("entry");
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = instance;
  wc.lpszClassName = L"BareWindow";
  if (!RegisterClassExW(&wc)) return 1;
  constexpr int width = 800;
  constexpr int height = 360;
  const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  HWND window = CreateWindowExW(WS_EX_APPWINDOW, wc.lpszClassName, L"Bare window",
                                WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN, left, top, width, height,
                                nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 1;
  ShowWindow(window, SW_SHOW);
  TESMARIND_TRACE("window shown");
  DestroyWindow(window);
  return 0;
}
