/*
 * Starts a program, blocks until it ends and reports the result as a RunOutcome. runAndWait
 * chooses the elevated or the plain start; each obtains a process handle and hands it to
 * waitForExit, which reads the exit code. The runner's only member is the function for elevated
 * starts, set once at construction.
 */
#include "procs/program_runner_win.hpp"

#include "common/handles_win.hpp"
#include "common/wide_win.hpp"
#include "procs/standard_handles_win.hpp"

namespace tesmarind {
namespace {

// A failure whose last error is 0 would look like success, so it is reported as -1.
std::int32_t errorCode(DWORD error) { return error == 0 ? -1 : static_cast<std::int32_t>(error); }

// What a failed wait reports: -1 after an elevated start, the Windows error after a plain one.
enum class WaitFailure { MinusOne, LastError };

// Waits for a started program and reads its exit code.
RunOutcome waitForExit(const UniqueHandle& process, WaitFailure onFailure) {
  DWORD code = 0;
  // The exit code is read only once the wait has succeeded; a process still running would report
  // 259 (STILL_ACTIVE). A nonzero exit code still counts as Exited.
  if (WaitForSingleObject(process.get(), INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(process.get(), &code))
    return RunOutcome{RunOutcome::Exited{code}};
  if (onFailure == WaitFailure::LastError) return RunOutcome{RunOutcome::NotStarted{errorCode(GetLastError())}};
  return RunOutcome{RunOutcome::NotStarted{-1}};
}

class WinProgramRunner final : public ProgramRunner {
 public:
  explicit WinProgramRunner(ShellExecuteExFunction shellExecuteEx) : shellExecuteEx_(shellExecuteEx) {}

  RunOutcome runAndWait(std::string_view program, std::string_view arguments, bool elevate) const override {
    return elevate ? runElevated(program, arguments) : runPlain(program, arguments);
  }

 private:
  RunOutcome runElevated(std::string_view program, std::string_view arguments) const {
    const std::wstring file = toWide(program);
    const std::wstring params = toWide(arguments);
    SHELLEXECUTEINFOW info{};
    static_assert(sizeof info == 112);
    info.cbSize = sizeof info;
    // The first flag makes the call return a process handle to wait on; the second makes it finish
    // the launch before returning, as a thread without a message loop needs.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
    info.hwnd = nullptr;
    info.lpVerb = L"runas";
    info.lpFile = file.c_str();
    info.lpParameters = params.c_str();
    info.lpDirectory = nullptr;
    info.nShow = SW_HIDE;
    if (!shellExecuteEx_(&info)) {
      // Read at once, before another call can overwrite it. A declined prompt arrives as
      // ERROR_CANCELLED.
      const DWORD error = GetLastError();
      if (error == ERROR_CANCELLED) return RunOutcome{RunOutcome::Cancelled{}};
      return RunOutcome{RunOutcome::NotStarted{static_cast<std::int32_t>(error)}};
    }
    const UniqueHandle process(info.hProcess);
    // The call can succeed without giving a process handle, and then there is nothing to wait for.
    if (!process) return RunOutcome{RunOutcome::NotStarted{-1}};
    return waitForExit(process, WaitFailure::MinusOne);
  }

  static RunOutcome runPlain(std::string_view program, std::string_view arguments) {
    // The arguments go on unchanged: the installer's "/D=" must stay unquoted.
    std::wstring commandLine = L"\"" + toWide(program) + L"\" " + toWide(arguments);
    StandardHandlesOnly handles;
    PROCESS_INFORMATION info{};
    // With no application name given, Windows takes the program from the start of the command
    // line, so the quotes keep a path with spaces whole. CreateProcessW may write into that text,
    // so it needs a modifiable buffer.
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, handles.inheritHandles(),
                        handles.creationFlags(), nullptr, nullptr, handles.startup(), &info))
      return RunOutcome{RunOutcome::NotStarted{errorCode(GetLastError())}};
    const ProcessHandles started = own(info);
    return waitForExit(started.process, WaitFailure::LastError);
  }

  ShellExecuteExFunction shellExecuteEx_;
};

}  // namespace

std::unique_ptr<ProgramRunner> buildProgramRunner(ShellExecuteExFunction shellExecuteEx) {
  return std::make_unique<WinProgramRunner>(shellExecuteEx);
}

}  // namespace tesmarind
