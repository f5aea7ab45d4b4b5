// The Windows ProgramRunner: CreateProcessW, or ShellExecuteExW "runas" when
// elevated. Stateless; any thread (blocks it while the program runs).
#pragma once
#include <memory>

#include "procs/program_runner.hpp"

namespace tesmarind {

std::unique_ptr<ProgramRunner> buildProgramRunner();

}  // namespace tesmarind
