// Where the page's window goes and how the browser is asked to open it: an app
// window (no tabs, no address bar) of 800x360 logical pixels centred on the
// monitor's work area, with the page's own profile folder. Pure.
#pragma once
#include <string>
#include <string_view>

namespace tesmarind {

struct WindowPlacement {
  int x;  // logical pixels, like the browser's window switches
  int y;
  int width;
  int height;
};

// The work area is in device pixels; `scale` is the monitor's (1.5 at 150 %).
WindowPlacement centredPlacement(int workLeft, int workTop, int workWidth, int workHeight, double scale);

// The browser's command line (program first, each argument quoted as needed).
std::string appWindowCommandLine(std::string_view browser, std::string_view address,
                                 std::string_view profileFolder, const WindowPlacement& placement);

// The profile folder under the user's local application-data folder.
std::string appWindowProfileFolder(std::string_view localAppData);

}  // namespace tesmarind
