/*
 * Runs the start-up steps in a fixed order and turns each way of ending into an exit code: 0 when
 * the prerequisite flow gives up, 101 when the context fails, otherwise the event loop's code or
 * the failure screen's.
 */
#include "lib/startup_sequence.hpp"

#include <variant>

namespace tesmarind {

int runStartupSequence(StartupSystem& system, StartFailure& failure) {
  // Before any other thread exists, so nothing started later sees the variables.
  system.cleanEnvironment();
  system.sweepWorkFolders();
  system.decideLanguage();
  system.readWorkFolderBase();

  const WebView2Status status = system.detectRuntime();
  if (!std::holds_alternative<WebView2Usable>(status) &&
      system.runPrerequisiteFlow(status) == PrerequisiteResult::GaveUp)
    return 0;

  if (auto probe = system.probeLoader(); !probe) return system.reportStartFailure("WebView2: " + probe.error());

  const auto context = system.buildContextOnLargeStack();
  if (!context) {
    system.writeError("unable to create thread with 8MiB stack");
    return exitContextFailed;
  }
  if (!*context) {
    system.writeError("error: the application context could not be created");
    return exitContextFailed;
  }

  int result = 1;
  if (auto built = system.buildApplication(); !built)
    failure.record(built.error());
  else
    result = system.runApplication();

  // Read after the loop too, so a failure recorded while the application ran replaces its exit
  // code.
  if (const auto text = failure.text()) return system.reportStartFailure(*text);
  return result;
}

}  // namespace tesmarind
