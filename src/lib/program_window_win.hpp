// Chooses the page's window by the build setting TESMARIND_UI_OPENER: the Edge
// app window ("browser"), or in test builds ("harness") the file the test
// harness follows, named by the TESMARIND_HARNESS_FILE environment variable.
// Any thread.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "common/result.hpp"
#include "lib/app_window.hpp"

namespace tesmarind {

struct ProgramWindow {
  std::unique_ptr<AppWindow> window;
  // The window that owns dialogs (the folder picker); null while there is none.
  std::function<HWND()> owner;
};

ProgramWindow makeProgramWindow();

// Whether a window can be opened at all (the start-up probe): a failure text
// when Edge is missing (browser builds) or the harness file is not named (test builds).
Result<void, std::string> probeProgramWindow();

}  // namespace tesmarind
