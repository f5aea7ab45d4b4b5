// Runs fixture programs (tests/fixtures/programs, beside the test program) as
// second processes. probeFile runs file_probe and returns its exit code: 0, or
// the system error code of the operation it tried. Test-only; one thread.
#pragma once
#include <windows.h>

#include <string>

#include "common/wide_win.hpp"

namespace tesmarind::test {

// The path of a fixture program beside the test program.
inline std::wstring besideTests(const std::wstring& program) {
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, n);
  return path.substr(0, path.find_last_of(L'\\') + 1) + program;
}

// Runs `program` (a fixture program beside the test program) with the raw
// argument text and returns its exit code (0xFFFFFFFF if it could not run).
inline DWORD runBeside(const std::wstring& program, const std::wstring& arguments) {
  const std::wstring path = besideTests(program);
  std::wstring command = L"\"" + path + L"\" " + arguments;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return 0xFFFFFFFF;
  WaitForSingleObject(pi.hProcess, 30000);
  DWORD code = 0xFFFFFFFF;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code;
}

inline DWORD probeFile(const std::string& operation, const std::string& path, const std::string& extra = {}) {
  std::wstring arguments = toWide(operation) + L" \"" + toWide(path) + L"\"";
  if (!extra.empty()) arguments += L" \"" + toWide(extra) + L"\"";
  return runBeside(L"file_probe.exe", arguments);
}

}  // namespace tesmarind::test
