// Helpers for tests that drive the launcher stand-ins: their paths, private
// temporary folders, environment switches, waiting, and clean-up of what the
// installer fixture leaves in the registry. Test-only; one thread.
#pragma once
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "common/wide_win.hpp"
#include "procs/launcher_identity.hpp"
#include "support/token_win.hpp"

namespace tesmarind::test {

// A file of the fixture build folder, as Wine sees the Linux path (drive Z:).
inline std::string fixturePath(std::string_view name) {
  std::string dir = std::string("Z:") + TESMARIND_FIXTURE_DIR + "/";
  dir += name;
  for (char& c : dir)
    if (c == '/') c = '\\';
  return dir;
}

// A new folder under the user's temporary folder, removed with its contents.
class TempFolder {
 public:
  TempFolder() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    static int counter = 0;
    path_ = std::filesystem::path(base) /
            (L"tesmarind-procs-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter));
    std::filesystem::create_directories(path_);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string path() const { return fromWide(path_.wstring()); }
  std::string sub(std::string_view rest) const { return path() + "\\" + std::string(rest); }

 private:
  std::filesystem::path path_;
};

// Sets an environment variable (inherited by programs started meanwhile) and
// removes it again when dropped.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::string value) : name_(toWide(name)) {
    SetEnvironmentVariableW(name_.c_str(), toWide(value).c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() { SetEnvironmentVariableW(name_.c_str(), nullptr); }

 private:
  std::wstring name_;
};

inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

inline void copyFileTo(const std::string& from, const std::string& to) {
  std::filesystem::create_directories(std::filesystem::path(toWide(to)).parent_path());
  std::filesystem::copy_file(toWide(from), toWide(to), std::filesystem::copy_options::overwrite_existing);
}

inline std::string readFileText(const std::string& path) {
  HANDLE h = CreateFileW(toWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  std::string out;
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
  CloseHandle(h);
  return out;
}

// Starts a program without waiting; the caller owns the process handle.
inline HANDLE startProgram(const std::string& program, const std::string& args = {}) {
  std::wstring commandLine = L"\"" + toWide(program) + L"\"";
  if (!args.empty()) commandLine += L" " + toWide(args);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    return nullptr;
  CloseHandle(info.hThread);
  return info.hProcess;
}

// Starts a program with the unelevated half of this process's token (Wine runs
// everything started from a Unix shell elevated; its linked token is not).
// The caller owns the process handle; null on failure.
inline HANDLE startProgramUnelevated(const std::string& program, const std::string& args = {}) {
  const auto linked = tokenRecord<TOKEN_LINKED_TOKEN>(GetCurrentProcess(), TokenLinkedToken);
  if (!linked) return nullptr;
  HANDLE primary = nullptr;
  const BOOL dup =
      DuplicateTokenEx(linked->LinkedToken, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation, TokenPrimary, &primary);
  CloseHandle(linked->LinkedToken);
  if (!dup) return nullptr;
  std::wstring commandLine = L"\"" + toWide(program) + L"\"";
  if (!args.empty()) commandLine += L" " + toWide(args);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  const BOOL started = CreateProcessAsUserW(primary, nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                            nullptr, &startup, &info);
  CloseHandle(primary);
  if (!started) return nullptr;
  CloseHandle(info.hThread);
  return info.hProcess;
}

inline void stopProgram(HANDLE& process) {
  if (!process) return;
  TerminateProcess(process, 1);
  WaitForSingleObject(process, 5000);
  CloseHandle(process);
  process = nullptr;
}

// Removes the launcher record of both hives (64-bit view) and both desktops'
// shortcut, as the installer fixture leaves them.
inline void removeLauncherRecords() {
  for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    for (std::string_view key : {launcher::installKey, launcher::uninstallKey}) {
      HKEY k = nullptr;
      const std::wstring path = toWide(key);
      if (RegOpenKeyExW(hive, path.c_str(), 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &k) == ERROR_SUCCESS) {
        RegDeleteTreeW(k, nullptr);
        RegCloseKey(k);
      }
      RegDeleteKeyExW(hive, path.c_str(), KEY_WOW64_64KEY, 0);
    }
  }
}

}  // namespace tesmarind::test
