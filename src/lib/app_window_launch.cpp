/*
 * Works out where the page's window goes and builds the browser command line that opens it there.
 * The placement is computed in logical pixels and then written into the size and position
 * switches.
 */
#include "lib/app_window_launch.hpp"

#include <cmath>

#include "lib/app_identity.hpp"
#include "procs/command_line.hpp"

namespace tesmarind {

WindowPlacement centredPlacement(int workLeft, int workTop, int workWidth, int workHeight, double scale) {
  // Written as a negation so that NaN, as well as zero and negative scales, becomes 1.
  if (!(scale > 0)) scale = 1.0;
  auto logical = [scale](int device) { return static_cast<int>(std::lround(device / scale)); };
  // A 2880x1620 work area at scale 1.5 is 1920x1080 logical, so a window at origin 0,0 lands at x
  // (1920 - 800) / 2 = 560 and y (1080 - 360) / 2 = 360.
  return {logical(workLeft) + (logical(workWidth) - windowWidth) / 2,
          logical(workTop) + (logical(workHeight) - windowHeight) / 2, windowWidth, windowHeight};
}

std::string appWindowCommandLine(std::string_view browser, std::string_view address,
                                 std::string_view profileFolder, const WindowPlacement& placement) {
  std::string line = quoteCommandLineArgument(browser);
  auto add = [&line](std::string_view argument) {
    line += ' ';
    line += quoteCommandLineArgument(argument);
  };
  add("--app=" + std::string(address));
  add("--user-data-dir=" + std::string(profileFolder));
  add("--window-size=" + std::to_string(placement.width) + "," + std::to_string(placement.height));
  add("--window-position=" + std::to_string(placement.x) + "," + std::to_string(placement.y));
  add("--no-first-run");
  add("--no-default-browser-check");
  // Appended without quoting because the constant holds two switches; quoted as one, they would
  // reach the browser as a single argument.
  line += ' ';
  line += webViewArguments;
  return line;
}

std::string appWindowProfileFolder(std::string_view localAppData) {
  std::string folder(localAppData);
  // An empty base gets no separator, so the result is then the bare application id, a relative
  // path.
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder + std::string(applicationId);
}

}  // namespace tesmarind
