// The Windows ProgramRunner: CreateProcessW, or ShellExecuteExW "runas" when
// elevated. Stateless; any thread (blocks it while the program runs).
#pragma once
#include <windows.h>
#include <shellapi.h>

#include <memory>

#include "procs/program_runner.hpp"

namespace tesmarind {

// The elevated start goes through this function, so that tests can stand in for
// a UAC prompt (which Wine never shows).
using ShellExecuteExFunction = BOOL(WINAPI*)(SHELLEXECUTEINFOW*);

std::unique_ptr<ProgramRunner> buildProgramRunner(ShellExecuteExFunction shellExecuteEx = &ShellExecuteExW);

}  // namespace tesmarind
