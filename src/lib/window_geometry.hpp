// Where the application window goes: 800 x 360 logical pixels, device pixels
// being logical ones times the monitor's scale (its DPI / 96), centred on the
// monitor's work area. Pure.
#pragma once

namespace tesmarind {

struct PixelRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PixelRect&) const = default;
};

// The window's size in device pixels at this DPI (96 is 100 %).
PixelRect windowSize(unsigned dpi);

// The window's rectangle at this DPI, centred on `workArea` (device pixels).
PixelRect centredWindow(const PixelRect& workArea, unsigned dpi);

}  // namespace tesmarind
