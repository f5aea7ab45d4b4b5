// The start-failure screen: the application could not start; the user may
// retry (a new instance of the program) or close. Main thread only.
#pragma once
#include <optional>
#include <string>

#include "wv2_window/prereq_assets.hpp"
#include "wv2_window/ui_language.hpp"

namespace tesmarind {

// Shows the screen in a new prerequisite window (a message box when the window
// cannot be created) and answers whether the user chose Retry.
bool askRetryAfterStartFailure(const std::optional<std::string>& detail, UiLanguage lang, const PrereqAssets& assets);

// The whole report: asks in the Windows display language, on Retry starts the
// program's own file again as a new process without arguments (failures to do
// so are ignored), and ends this process with exit code 1 either way.
[[noreturn]] void reportStartFailure(const std::optional<std::string>& detail, const PrereqAssets& assets);

}  // namespace tesmarind
