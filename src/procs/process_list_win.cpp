/*
 * Lists processes from a Toolhelp snapshot and then queries each one for its image path. The
 * snapshot holds only file names, and a process may end or refuse access before the second query,
 * so a failed query leaves the path absent and keeps the entry.
 */
#include "procs/process_list_win.hpp"

#include <windows.h>
#include <tlhelp32.h>

#include "common/handles_win.hpp"
#include "common/wide_win.hpp"

namespace tesmarind {
namespace {

std::optional<std::string> imagePathOf(DWORD pid) {
  const UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return std::nullopt;
  wchar_t buf[1024];
  // Passed in as the buffer's capacity in characters and returned as the path's length without the
  // terminator. A path that does not fit gives nothing.
  DWORD size = 1024;
  if (!QueryFullProcessImageNameW(process.get(), 0, buf, &size)) return std::nullopt;
  return fromWide(std::wstring_view(buf, size));
}

class WinProcessList final : public ProcessList {
 public:
  std::vector<ProcessEntry> listProcesses() const override {
    std::vector<ProcessEntry> out;
    const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return out;
    PROCESSENTRY32W entry{};
    static_assert(sizeof entry == 568);
    // Process32FirstW fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL ok = Process32FirstW(snapshot.get(), &entry); ok; ok = Process32NextW(snapshot.get(), &entry)) {
      std::size_t length = 0;
      while (length < MAX_PATH && entry.szExeFile[length] != 0) ++length;
      ProcessEntry p;
      p.name = fromWide(std::wstring_view(entry.szExeFile, length));
      p.pid = entry.th32ProcessID;
      // Process 0 is the system idle process, which cannot be opened.
      if (p.pid != 0) p.imagePath = imagePathOf(p.pid);
      out.push_back(std::move(p));
    }
    return out;
  }
};

}  // namespace

std::unique_ptr<ProcessList> buildProcessList() { return std::make_unique<WinProcessList>(); }

}  // namespace tesmarind
