/*
 * Wires the flow to the real window, file access, program runner and registry, then runs it to its
 * outcome. All of these are locals that the two callbacks borrow by reference, so they must
 * outlive the call.
 */
#include "wv2_window/prerequisite_flow_win.hpp"

#include <string>

#include "net/work_file_access.hpp"
#include "procs/program_runner_win.hpp"
#include "procs/registry_access_win.hpp"
#include "wv2_window/bootstrapper_run.hpp"
#include "wv2_window/window_prerequisite_ui_win.hpp"

namespace tesmarind {

PrerequisiteOutcome prerequisiteFlow(const WebView2Status& status, UiLanguage lang, std::string_view workBase,
                                     const PrereqAssets& assets, std::span<const std::byte> bootstrapper) {
  WindowPrerequisiteUi ui(lang, assets);
  // An owned copy, so the path used by each retry does not depend on the caller's view.
  const std::string base(workBase);
  // Stateless ports: the worker thread of an attempt uses them alone.
  const auto files = buildWorkFileAccess();
  const auto runner = buildProgramRunner();
  const WinRegistryAccess registry;
  return runPrerequisiteFlow(
      status, lang, ui, [&] { return runBootstrapper(*files, *runner, base, bootstrapper); },
      [&] { return detectWebView2(registry); });
}

}  // namespace tesmarind
