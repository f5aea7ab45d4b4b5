#include "procs/shell_access_win.hpp"

#include <windows.h>
#include <shellapi.h>

#include <vector>

#include "common/handles_win.hpp"
#include "common/parent_folder.hpp"
#include "common/path_join.hpp"
#include "common/system_error.hpp"
#include "common/wide_win.hpp"
#include "procs/command_line.hpp"
#include "procs/installed_record.hpp"
#include "procs/launcher_identity.hpp"
#include "procs/licence_text.hpp"
#include "procs/system_folders_win.hpp"

namespace tesmarind {
namespace {

constexpr std::string_view noDesktopShell = "no desktop shell to start it from";

std::unexpected<std::string> lastError() { return std::unexpected(systemErrorText(GetLastError())); }

std::wstring folderOf(std::string_view program) { return toWide(parentFolder(program)); }

// Starts a program without waiting and without keeping its handles.
Result<void, std::string> startDetached(std::string_view program, std::wstring commandLine,
                                        const std::wstring& directory) {
  const std::wstring application = toWide(program);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      directory.empty() ? nullptr : directory.c_str(), &startup, &info))
    return lastError();
  own(info);  // not waited for: both handles close here
  return {};
}

// Starts a program as a child of the desktop shell's process, so that it gets
// the shell's (unelevated) token instead of ours.
Result<void, std::string> startUnderDesktopShell(std::string_view program, std::wstring commandLine) {
  const HWND shell = GetShellWindow();
  DWORD shellPid = 0;
  if (!shell || !GetWindowThreadProcessId(shell, &shellPid) || shellPid == 0)
    return std::unexpected(std::string(noDesktopShell));
  const UniqueHandle shellProcess(OpenProcess(PROCESS_CREATE_PROCESS, FALSE, shellPid));
  if (!shellProcess) return lastError();

  // Declared after the shell's handle: the list, which names it, goes first.
  const AttributeList attributes(1);
  if (!attributes) return lastError();
  HANDLE parent = shellProcess.get();
  if (!UpdateProcThreadAttribute(attributes.get(), 0, PROC_THREAD_ATTRIBUTE_PARENT_PROCESS, &parent, sizeof parent,
                                 nullptr, nullptr))
    return lastError();
  const std::wstring application = toWide(program);
  const std::wstring directory = folderOf(program);
  STARTUPINFOEXW startup{};
  static_assert(sizeof startup == 112);
  startup.StartupInfo.cb = sizeof startup;
  startup.lpAttributeList = attributes.get();
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                      CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                      directory.empty() ? nullptr : directory.c_str(), &startup.StartupInfo, &info))
    return lastError();
  own(info);  // not waited for: both handles close here
  return {};
}

bool writeFile(const std::wstring& path, std::string_view bytes) {
  UniqueHandle h(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) return false;
  DWORD written = 0;
  const bool ok =
      WriteFile(h.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
  // A failed close can mean the bytes never reached the disk.
  return CloseHandle(h.release()) && ok;
}

class WinShellAccess final : public ShellAccess {
 public:
  WinShellAccess(bool elevated, WorkFolderMaker newWorkFolder)
      : elevated_(elevated), newWorkFolder_(std::move(newWorkFolder)) {}

  std::optional<std::string> desktopFolder(bool allUsers) const override { return desktopFolderPath(allUsers); }

  Result<void, std::string> startCloseForRepair(std::string_view program) const override {
    std::wstring commandLine = L"\"" + toWide(program) + L"\" " + toWide(launcher::closeForRepairSwitch);
    if (elevated_) return startUnderDesktopShell(program, std::move(commandLine));
    return startDetached(program, std::move(commandLine), {});
  }

  Result<void, std::string> openLauncher(std::string_view program) const override {
    if (elevated_) return startViaShell(program);
    return startDetached(program, L"\"" + toWide(program) + L"\"", folderOf(program));
  }

  bool otherInstallerOpen() const override {
    const std::wstring name = toWide(launcher::identifier);
    return static_cast<bool>(UniqueHandle(OpenMutexW(SYNCHRONIZE, FALSE, name.c_str())));
  }

  bool showLicence() const override {
    const auto folder = newWorkFolder_ ? newWorkFolder_() : std::nullopt;
    if (!folder) return false;
    const std::string file = joinPath(*folder, launcher::licenceFileName);
    if (!writeFile(toWide(file), licenceText())) return false;
    if (elevated_) return startViaShell(file).has_value();
    const std::wstring path = toWide(file);
    const auto answer =
        reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return answer > 32;
  }

 private:
  bool elevated_;
  WorkFolderMaker newWorkFolder_;
};

}  // namespace

Result<void, std::string> startViaShell(std::string_view path) {
  const std::string explorer = joinPath(windowsFolder(), "explorer.exe");
  std::wstring commandLine = toWide(quoteCommandLineArgument(explorer) + " " + quoteCommandLineArgument(path));
  // Explorer gets the desktop shell's token where there is a shell, so what it
  // opens never runs elevated, whether or not it hands the request on to the
  // running shell (not every explorer does).
  if (GetShellWindow()) return startUnderDesktopShell(explorer, std::move(commandLine));
  return startDetached(explorer, commandLine, {});
}

std::unique_ptr<ShellAccess> buildShellAccess(bool elevated, WorkFolderMaker newWorkFolder) {
  return std::make_unique<WinShellAccess>(elevated, std::move(newWorkFolder));
}

}  // namespace tesmarind
