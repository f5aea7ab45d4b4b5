#include "lib/window_geometry.hpp"

#include "lib/app_identity.hpp"

namespace tesmarind {
namespace {

int scaled(int logical, unsigned dpi) {
  // Rounded to the nearest pixel, as the system scales its own metrics.
  return static_cast<int>((static_cast<long long>(logical) * dpi + 48) / 96);
}

}  // namespace

PixelRect windowSize(unsigned dpi) {
  if (dpi == 0) dpi = 96;
  return {0, 0, scaled(windowWidth, dpi), scaled(windowHeight, dpi)};
}

PixelRect centredWindow(const PixelRect& workArea, unsigned dpi) {
  PixelRect r = windowSize(dpi);
  r.left = workArea.left + (workArea.width - r.width) / 2;
  r.top = workArea.top + (workArea.height - r.height) / 2;
  return r;
}

}  // namespace tesmarind
