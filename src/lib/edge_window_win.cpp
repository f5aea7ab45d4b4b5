/*
 * Starts Edge with a command line built for the page, then steers the resulting window from
 * outside. Starting it yields no window handle, so the window is searched for among the top-level
 * ones when first needed, and the match is kept until it stops being a window. Minimise, drag and
 * close go through that lookup and do nothing while no window is found. Requests are posted or
 * sent asynchronously, so the caller does not wait for Edge's thread.
 */
#include "lib/edge_window_win.hpp"

#include <shellscalingapi.h>

#include <vector>

#include "common/system_error.hpp"
#include "common/wide_win.hpp"
#include "lib/app_identity.hpp"
#include "lib/app_window_launch.hpp"
#include "procs/system_folders_win.hpp"

namespace tesmarind {
namespace {

std::optional<std::string> appPath(HKEY root) {
  const wchar_t* key = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe";
  DWORD bytes = 0;
  // The first call only asks for the size in bytes, the second fills a buffer of that size.
  if (RegGetValueW(root, key, nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS || bytes == 0)
    return std::nullopt;
  std::wstring value(bytes / sizeof(wchar_t), L'\0');
  if (RegGetValueW(root, key, nullptr, RRF_RT_REG_SZ, nullptr, value.data(), &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  // The reported size counts the closing null, which must not stay in the path; cutting at the
  // first null removes it.
  value.resize(wcsnlen(value.c_str(), value.size()));
  // A registration can outlive the program, so the file itself must exist too.
  if (value.empty() || GetFileAttributesW(value.c_str()) == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  return fromWide(value);
}

bool isEdgeProcess(DWORD pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return false;
  std::vector<wchar_t> image(MAX_PATH * 4);
  DWORD size = static_cast<DWORD>(image.size());
  bool edge = false;
  if (QueryFullProcessImageNameW(process, 0, image.data(), &size)) {
    std::wstring_view path(image.data(), size);
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is
    // taken as the name.
    std::wstring_view name = path.substr(path.find_last_of(L"\\/") + 1);
    edge = CompareStringOrdinal(name.data(), static_cast<int>(name.size()), L"msedge.exe", -1, TRUE) == CSTR_EQUAL;
  }
  CloseHandle(process);
  return edge;
}

// TRUE continues the enumeration and FALSE ends it at the first match. The process is opened last,
// only for visible, unowned windows whose title already fits.
BOOL CALLBACK matchWindow(HWND window, LPARAM found) {
  if (!IsWindowVisible(window) || GetWindow(window, GW_OWNER)) return TRUE;
  wchar_t title[128] = {};
  GetWindowTextW(window, title, 128);
  // The title alone is not enough, as another program's window may carry the same one; hence the
  // process check below.
  if (fromWide(title) != windowTitle) return TRUE;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (!isEdgeProcess(pid)) return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

WindowPlacement primaryPlacement() {
  HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  UINT dpiX = 96, dpiY = 96;
  // When the monitor cannot be queried, a 1024x768 area at the origin stands in, so a placement
  // can still be worked out.
  if (!GetMonitorInfoW(monitor, &info)) info.rcWork = RECT{0, 0, 1024, 768};
  if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY))) dpiX = 96;
  const RECT& work = info.rcWork;
  // The scale is a floating-point division: 144 DPI gives 1.5, where whole numbers would give 1.
  return centredPlacement(work.left, work.top, work.right - work.left, work.bottom - work.top, dpiX / 96.0);
}

}  // namespace

std::optional<std::string> findEdge() {
  if (auto machine = appPath(HKEY_LOCAL_MACHINE)) return machine;
  return appPath(HKEY_CURRENT_USER);
}

bool EdgeWindow::open(const std::string& address, std::string& failure) {
  // Forgets the window of an earlier open, so the next lookup searches afresh.
  window_ = nullptr;
  std::optional<std::string> edge = findEdge();
  if (!edge) {
    failure = "Microsoft Edge is not installed";
    return false;
  }
  // Kept in a modifiable string because CreateProcessW may write into the command line it is
  // given.
  std::wstring line =
      toWide(appWindowCommandLine(*edge, address, appWindowProfileFolder(localAppDataFolder()), primaryPlacement()));
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    failure = "Microsoft Edge could not be started: " + systemErrorText(GetLastError());
    return false;
  }
  // Closing these handles does not end Edge; it only gives up our references to the process and
  // its thread.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

HWND EdgeWindow::handle() {
  HWND known = window_;
  // The kept handle is tested on every use, since the user can close the window at any time.
  if (known && IsWindow(known)) return known;
  HWND found = nullptr;
  EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&found));
  window_ = found;
  return found;
}

void EdgeWindow::minimize() {
  if (HWND window = handle()) ShowWindowAsync(window, SW_MINIMIZE);
}

void EdgeWindow::startDragging() {
  // The move loop runs in Edge's window thread, following the held button.
  if (HWND window = handle()) PostMessageW(window, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
}

void EdgeWindow::close() {
  if (HWND window = handle()) PostMessageW(window, WM_CLOSE, 0, 0);
}

}  // namespace tesmarind
