// Test helpers for Windows tests that need the Linux side of the machine:
// running host programs (xdotool, ImageMagick) from inside Wine, and the
// host paths of the build tree. Wine starts a host program but cannot wait
// for it, so each command writes its exit status into a marker file that is
// polled with a time limit. Any thread.
#pragma once
#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/wide_win.hpp"

namespace tesmarind::test {

// The build folder as a host path ("/…/build/windows"), from this program's
// own location on Wine's Z: drive.
inline std::string hostBuildDir() {
  wchar_t buf[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
  std::string path = fromWide({buf, n});
  if (path.size() > 2 && (path[0] == 'Z' || path[0] == 'z') && path[1] == ':') path.erase(0, 2);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path.substr(0, path.rfind('/'));
}

// A host path as Windows sees it (Wine maps / to Z:).
inline std::string windowsPath(const std::string& hostPath) {
  std::string p = "Z:" + hostPath;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

// build/artifacts/<sub> (made on demand), as a host path.
inline std::string artifactsDir(const std::string& sub) {
  const std::string build = hostBuildDir();
  const std::string dir = build.substr(0, build.rfind('/')) + "/artifacts/" + sub;
  std::string win = windowsPath(dir);
  for (std::size_t at = 3; (at = win.find('\\', at + 1)) != std::string::npos;)
    CreateDirectoryW(toWide(win.substr(0, at)).c_str(), nullptr);
  CreateDirectoryW(toWide(win).c_str(), nullptr);
  return dir;
}

inline std::vector<std::byte> readWholeFile(const std::string& windowsFilePath) {
  std::ifstream in(std::filesystem::path(toWide(windowsFilePath)), std::ios::binary);
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> bytes(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i) bytes[i] = static_cast<std::byte>(chars[i]);
  return bytes;
}

// xdotool's "mousemove X Y" to the centre of the screen, where message boxes
// show (keys reach them only under the pointer).
inline std::string mousemoveToScreenCentre() {
  return "mousemove " + std::to_string(GetSystemMetrics(SM_CXSCREEN) / 2) + " " +
         std::to_string(GetSystemMetrics(SM_CYSCREEN) / 2);
}

// Runs `command` with /bin/sh on the host and waits up to `limit` for it.
// The exit status, or nothing when it could not start or did not finish.
inline std::optional<int> runOnHost(const std::string& command,
                                    std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  static std::atomic<int> counter{0};
  const std::string marker = hostBuildDir() + "/host-cmd-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(counter++) + ".status";
  const std::string markerWin = windowsPath(marker);
  DeleteFileW(toWide(markerWin).c_str());
  std::string script = command + "; echo $? > '" + marker + ".tmp' && mv '" + marker + ".tmp' '" + marker + "'";
  std::string quoted;
  for (char c : script) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  std::wstring line = toWide("/bin/sh -c \"" + quoted + "\"");
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return std::nullopt;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(std::filesystem::path(toWide(markerWin)));
    int status = 0;
    if (in >> status) {
      in.close();
      DeleteFileW(toWide(markerWin).c_str());
      return status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

}  // namespace tesmarind::test
