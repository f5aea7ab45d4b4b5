#include "lib/host_window_win.hpp"

#include "common/startup_trace.hpp"
#include <dwmapi.h>
#include <shellscalingapi.h>

#include "common/handles_win.hpp"
#include "common/system_error.hpp"
#include "common/wide_win.hpp"
#include "lib/app_identity.hpp"
#include "lib/window_geometry.hpp"

namespace tesmarind {
namespace {

constexpr wchar_t className[] = L"TesmarindSetupWindow";
// Popup: no frame, no title bar; the system menu gives the taskbar's Close and
// Alt+F4, the minimise box lets the taskbar minimise it. No WS_THICKFRAME (not
// resizable) and no WS_MAXIMIZEBOX.
constexpr DWORD windowStyle = WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD windowExStyle = WS_EX_APPWINDOW;

bool registerClass() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(32512));
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;  // replaced per window once it knows its object
  wc.hInstance = instance;
  wc.hIcon = icon;
  wc.hIconSm = icon;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = nullptr;  // nothing painted behind the page
  wc.lpszClassName = className;
  return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// The primary monitor's work area and DPI (the window opens there).
std::pair<PixelRect, unsigned> primaryMonitor() {
  HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (GetMonitorInfoW(monitor, &info)) work = info.rcWork;
  UINT dpiX = 0;
  UINT dpiY = 0;
  unsigned dpi = GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY) == S_OK ? dpiX : GetDpiForSystem();
  return {{work.left, work.top, work.right - work.left, work.bottom - work.top}, dpi};
}

}  // namespace

Result<std::unique_ptr<HostWindow>, std::string> HostWindow::create(Events events) {
  // Asked for the process; a system refusing it (Wine) keeps the manifest's.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  if (!registerClass()) return std::unexpected("cannot register the window class: " + systemErrorText(GetLastError()));
  std::unique_ptr<HostWindow> window(new HostWindow(std::move(events)));
  const auto [work, dpi] = primaryMonitor();
  window->dpi_ = dpi;
  const PixelRect r = centredWindow(work, dpi);
  TESMARIND_TRACE("window class registered");
  HWND hwnd = CreateWindowExW(windowExStyle, className, toWide(windowTitle).c_str(), windowStyle, r.left, r.top,
                              r.width, r.height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (hwnd == nullptr) return std::unexpected("cannot create the window: " + systemErrorText(GetLastError()));
  window->hwnd_ = hwnd;
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window.get()));
  SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HostWindow::windowProc));
  // The window may have opened on a monitor of another scale than asked for.
  if (const UINT actual = GetDpiForWindow(hwnd); actual != 0 && actual != dpi) {
    window->dpi_ = actual;
    const PixelRect again = centredWindow(work, actual);
    SetWindowPos(hwnd, nullptr, again.left, again.top, again.width, again.height, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  window->makeBackgroundTransparent();
  ShowWindow(hwnd, SW_SHOW);
  TESMARIND_TRACE("window shown");
  SetForegroundWindow(hwnd);
  SetFocus(hwnd);
  return window;
}

HostWindow::~HostWindow() { destroy(); }

void HostWindow::makeBackgroundTransparent() {
  // A blur-behind region that covers nothing makes the system compose the
  // window with its alpha, so the page's transparent corners show what lies
  // behind; the window itself paints nothing.
  const UniqueGdiObject<HRGN> nothing(CreateRectRgn(0, 0, -1, -1));
  DWM_BLURBEHIND blur{};
  blur.dwFlags = DWM_BB_ENABLE | DWM_BB_BLURREGION;
  blur.fEnable = TRUE;
  blur.hRgnBlur = nothing.get();
  DwmEnableBlurBehindWindow(hwnd_, &blur);  // without composition (Wine) the page still shows
}

RECT HostWindow::clientRect() const {
  RECT r{};
  if (hwnd_) GetClientRect(hwnd_, &r);
  return r;
}

void HostWindow::minimize() {
  if (hwnd_) ShowWindow(hwnd_, SW_MINIMIZE);
}

void HostWindow::startDragging() {
  if (!hwnd_) return;
  POINT cursor{};
  GetCursorPos(&cursor);
  // The press went to the web view; the system's move loop takes over from a
  // press on a caption, which the window has none of, so one is announced.
  ReleaseCapture();
  PostMessageW(hwnd_, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(cursor.x, cursor.y));
}

void HostWindow::destroy() {
  if (!hwnd_) return;
  HWND hwnd = hwnd_;
  DestroyWindow(hwnd);  // WM_DESTROY clears hwnd_
}

bool HostWindow::post(UINT message, WPARAM wParam, LPARAM lParam) const {
  return hwnd_ != nullptr && PostMessageW(hwnd_, message, wParam, lParam);
}

void HostWindow::setTimer(UINT_PTR id, unsigned ms) {
  if (hwnd_) SetTimer(hwnd_, id, ms, nullptr);
}

void HostWindow::killTimer(UINT_PTR id) {
  if (hwnd_) KillTimer(hwnd_, id);
}

LRESULT CALLBACK HostWindow::windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<HostWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(hwnd, msg, wParam, lParam);
  // Nothing may unwind through the system's dispatch (an allocation failure
  // in a handler included): the message counts as handled.
  try {
    return self->handle(msg, wParam, lParam);
  } catch (...) {
    return 0;
  }
}

LRESULT HostWindow::handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND hwnd = hwnd_;
  auto notify = [](const auto& callback, auto&&... args) {
    if (callback) callback(args...);
  };
  switch (msg) {
    case WM_CLOSE:
      notify(events_.closeRequested);
      return 0;  // the close rules decide, later
    case WM_ERASEBKGND:
      return 1;  // nothing behind the page
    case WM_SIZE:
      if (wParam == SIZE_MINIMIZED) {
        notify(events_.visibility, false);
      } else {
        notify(events_.visibility, true);
        notify(events_.resized, clientRect(), scale());
      }
      return 0;
    case WM_MOVE:
      notify(events_.moved);
      return 0;
    case WM_SETFOCUS:
      notify(events_.focused);
      return 0;
    case WM_ACTIVATE:
      // Activated by a click, Alt+Tab or the taskbar (not while minimised):
      // the system gives the focus to the window, and from there it goes on
      // into the page, whether or not the window had it before.
      if (LOWORD(wParam) != WA_INACTIVE && HIWORD(wParam) == 0) {
        const LRESULT result = DefWindowProcW(hwnd, msg, wParam, lParam);
        notify(events_.activated);
        return result;
      }
      break;
    case WM_TIMER:
      notify(events_.timer, static_cast<UINT_PTR>(wParam));
      return 0;
    case WM_DPICHANGED: {
      dpi_ = HIWORD(wParam);
      const auto* r = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      notify(events_.resized, clientRect(), scale());
      return 0;
    }
    case WM_GETMINMAXINFO:
      break;
    case WM_DESTROY:
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      hwnd_ = nullptr;
      notify(events_.destroyed);
      return 0;
    default:
      if (msg >= firstPostedMessage && msg <= 0xBFFF) {
        notify(events_.posted, msg, wParam, lParam);
        return 0;
      }
      break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace tesmarind
