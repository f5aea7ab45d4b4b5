#include "common/startup_trace.hpp"

#ifdef TESMARIND_STARTUP_TRACE

#include <windows.h>

#include <cstdint>
#include <cstdio>

namespace tesmarind {
namespace {

std::int64_t microseconds(LARGE_INTEGER counter, LARGE_INTEGER frequency) {
  // Split so that ticks × 10^6 cannot overflow after a long uptime.
  const std::int64_t f = frequency.QuadPart;
  return counter.QuadPart / f * 1000000 + counter.QuadPart % f * 1000000 / f;
}

// The trace file, opened on the first step: appended to (each line one
// write, so that lines of the program and of its DLLs never interleave), not
// inherited by anything the process starts.
HANDLE traceFile() noexcept {
  static const HANDLE file = [] {
    wchar_t path[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"TESMARIND_STARTUP_TRACE_FILE", path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return INVALID_HANDLE_VALUE;
    return CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  }();
  return file;
}

void writeLine(const char* side, std::int64_t at, const char* step) noexcept {
  char line[256];
  const int n = std::snprintf(line, sizeof line, "%s\t%lu\t%lld\t%s\n", side, GetCurrentProcessId(),
                              static_cast<long long>(at), step);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof line) return;
  DWORD written = 0;
  WriteFile(traceFile(), line, static_cast<DWORD>(n), &written, nullptr);
}

}  // namespace

void traceStartupStep(const char* side, const char* step) noexcept {
  LARGE_INTEGER frequency;
  LARGE_INTEGER counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  const std::int64_t now = microseconds(counter, frequency);
  if (traceFile() == INVALID_HANDLE_VALUE) return;
  static const bool first = [side, now] {
    // When the system made this process, on the same clock: how long the
    // loader took before the first step is then part of the trace.
    FILETIME created;
    FILETIME unused[3];
    FILETIME systemNow;
    if (GetProcessTimes(GetCurrentProcess(), &created, &unused[0], &unused[1], &unused[2])) {
      GetSystemTimePreciseAsFileTime(&systemNow);
      const auto ticks = [](FILETIME t) {
        return static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
      };
      // FILETIME counts 100 ns.
      writeLine(side, now - (ticks(systemNow) - ticks(created)) / 10, "process created");
    }
    return true;
  }();
  static_cast<void>(first);
  writeLine(side, now, step);
}

}  // namespace tesmarind

#endif
