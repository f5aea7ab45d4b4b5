// Test-only helpers for Windows tests that need real folders: a scratch folder
// under the prefix's temporary folder (removed again at the end), host paths
// of Windows paths, and host shell commands (Wine starts Linux programs
// through CreateProcessW). One thread.
#pragma once
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "common/path_join.hpp"
#include "common/wide_win.hpp"
#include "net/work_folder.hpp"
#include "procs/installed_record.hpp"

namespace tesmarind::test {

// The host (Linux) path of a Windows path, through Wine's own export; empty
// when not running under Wine.
inline std::string hostPath(const std::string& windowsPath) {
  using Fn = char*(__cdecl*)(const wchar_t*);
  const auto fn = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (fn == nullptr) return {};
  char* unix = fn(toWide(windowsPath).c_str());
  if (unix == nullptr) return {};
  std::string out(unix);
  HeapFree(GetProcessHeap(), 0, unix);
  return out;
}

// Runs `script` with the host's /bin/sh and waits (up to 20 s) for its exit
// status. Wine does not track a host process's end, so the script writes its
// status into a marker file that is polled. Returns -1 on failure to start or
// when the time runs out.
inline int runHostShell(const std::string& scratch, const std::string& script) {
  const std::string marker = joinPath(scratch, "host-shell-status");
  DeleteFileW(toWide(marker).c_str());
  std::wstring command = L"Z:\\bin\\sh -c \"" + toWide(script) + L"; echo $? > '" + toWide(hostPath(marker)) +
                         L".tmp' && mv '" + toWide(hostPath(marker)) + L".tmp' '" + toWide(hostPath(marker)) + L"'\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(L"Z:\\bin\\sh", command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return -1;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  for (int i = 0; i < 400; ++i) {
    std::ifstream in(std::filesystem::path(toWide(marker)));
    int status = -1;
    if (in >> status) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

inline bool exists(const std::string& path) {
  return GetFileAttributesW(toWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Removes a test folder like a work folder; links left inside (which removal
// never follows and, under Wine, cannot remove without following) go with the
// host's rm, which does not follow them either.
inline void removeTestFolder(const std::string& path) {
  removeWorkFolder(path);
  if (exists(path) && !hostPath(path).empty()) runHostShell(userTempFolder(), "rm -rf '" + hostPath(path) + "'");
}

// A fresh folder under the temporary folder, removed with everything in it
// (links are never followed) when the object goes.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& name) {
    path_ = joinPath(userTempFolder(), "tesmarind-test-" + name + "-" + std::to_string(GetCurrentProcessId()));
    removeTestFolder(path_);
    CreateDirectoryW(toWide(path_).c_str(), nullptr);
  }
  ~ScratchDir() { removeTestFolder(path_); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return joinPath(path_, name); }

 private:
  std::string path_;
};

inline bool writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(std::filesystem::path(toWide(path)), std::ios::binary);
  out << bytes;
  return static_cast<bool>(out);
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(std::filesystem::path(toWide(path)), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Sets a file's or folder's last-write time to `fileTime` (100 ns since 1601).
inline bool setLastWriteTime(const std::string& path, std::uint64_t fileTime) {
  const HANDLE h =
      CreateFileW(toWide(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  FILETIME t{static_cast<DWORD>(fileTime), static_cast<DWORD>(fileTime >> 32)};
  const BOOL ok = SetFileTime(h, nullptr, nullptr, &t);
  CloseHandle(h);
  return ok != FALSE;
}

}  // namespace tesmarind::test
