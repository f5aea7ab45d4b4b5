#include "lib/startup_sequence.hpp"

#include <variant>

#include "common/startup_trace.hpp"
namespace tesmarind {

int runStartupSequence(StartupSystem& system, StartFailure& failure) {
  // Before any other thread exists, so nothing started later sees the variables.
  system.cleanEnvironment();
  TESMARIND_TRACE("environment cleaned");
  system.sweepWorkFolders();
  TESMARIND_TRACE("work folders swept");
  system.decideLanguage();
  TESMARIND_TRACE("language decided");
  system.readWorkFolderBase();
  TESMARIND_TRACE("work folder base read");

  const WebView2Status status = system.detectRuntime();
  TESMARIND_TRACE("runtime detected");
  if (!std::holds_alternative<WebView2Usable>(status) &&
      system.runPrerequisiteFlow(status) == PrerequisiteResult::GaveUp)
    return 0;

  if (auto probe = system.probeLoader(); !probe) return system.reportStartFailure("WebView2: " + probe.error());
  TESMARIND_TRACE("loader probed");

  const auto context = system.buildContextOnLargeStack();
  TESMARIND_TRACE("context built");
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

  if (const auto text = failure.text()) return system.reportStartFailure(*text);
  return result;
}

}  // namespace tesmarind
