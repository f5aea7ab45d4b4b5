// Runs tests/fixtures/programs/file_probe (beside the test program) as a
// second process and returns its exit code: 0, or the system error code of
// the operation it tried. Test-only; one thread.
#pragma once
#include <windows.h>

#include <string>

#include "common/wide_win.hpp"

namespace tesmarind::test {

inline DWORD probeFile(const std::string& operation, const std::string& path, const std::string& extra = {}) {
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring program(self, n);
  program = program.substr(0, program.find_last_of(L'\\') + 1) + L"file_probe.exe";
  std::wstring command = L"\"" + program + L"\" " + toWide(operation) + L" \"" + toWide(path) + L"\"";
  if (!extra.empty()) command += L" \"" + toWide(extra) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return 0xFFFFFFFF;
  WaitForSingleObject(pi.hProcess, 30000);
  DWORD code = 0xFFFFFFFF;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code;
}

}  // namespace tesmarind::test
