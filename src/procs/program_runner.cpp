/*
 * Turns a run's outcome into text by visiting its variant with one overload per alternative, so a
 * new alternative without an overload does not compile.
 */
#include "procs/program_runner.hpp"

namespace tesmarind {

std::string debugText(const RunOutcome& outcome) {
  struct Visitor {
    std::string operator()(const RunOutcome::Cancelled&) const { return "Cancelled"; }
    std::string operator()(const RunOutcome::NotStarted& n) const {
      return "NotStarted(" + std::to_string(n.code) + ")";
    }
    std::string operator()(const RunOutcome::Exited& e) const { return "Exited(" + std::to_string(e.code) + ")"; }
  };
  return std::visit(Visitor{}, outcome.value);
}

}  // namespace tesmarind
