// Port: running a program to its end, optionally elevated through a UAC prompt.
// runAndWait blocks its thread without a time limit; never call it on the UI
// thread. Implementations are stateless and safe to call from any thread.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace tesmarind {

struct RunOutcome {
  // The user declined the UAC prompt (elevated runs only).
  struct Cancelled {
    bool operator==(const Cancelled&) const = default;
  };
  // The program could not be started or waited for: the Windows error code, or -1.
  struct NotStarted {
    std::int32_t code = -1;
    bool operator==(const NotStarted&) const = default;
  };
  // The program ran to its end with this exit code.
  struct Exited {
    std::uint32_t code = 0;
    bool operator==(const Exited&) const = default;
  };

  std::variant<Cancelled, NotStarted, Exited> value;
  bool operator==(const RunOutcome&) const = default;
};

// "Cancelled", "NotStarted(-1)", "Exited(0)": for test output and diagnostics.
std::string debugText(const RunOutcome& outcome);

class ProgramRunner {
 public:
  virtual ~ProgramRunner() = default;
  // Not elevated: the command line is `program` in double quotes, a space, and
  // `arguments` unchanged. Elevated: ShellExecuteExW "runas" with `arguments`.
  virtual RunOutcome runAndWait(std::string_view program, std::string_view arguments, bool elevate) const = 0;
};

}  // namespace tesmarind
