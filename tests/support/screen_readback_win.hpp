// Reads back what the screen shows of a window (Wine reads the X server) and
// compares it with the picture the window should show. Without a compositor
// the screen has no alpha, so only the picture's opaque pixels are compared,
// and only where the window lies on the screen. Test-only; one thread.
#pragma once
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "wv2_window/layered_surface_win.hpp"
#include "wv2_window/prereq_geometry.hpp"

namespace tesmarind::test {

// The window's pixels as the screen shows them, `width` x `height` from its
// top-left corner (B, G, R, A rows; empty on failure).
inline std::vector<std::uint8_t> screenPixels(HWND hwnd, int width, int height) {
  RECT r;
  GetWindowRect(hwnd, &r);
  LayeredSurface shot;
  if (!shot.ensure(width, height)) return {};
  HDC screen = GetDC(nullptr);
  BitBlt(shot.dc(), 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  return {shot.pixels().begin(), shot.pixels().end()};
}

inline std::string rgb(const std::vector<std::uint8_t>& bgra, std::size_t i) {
  return std::to_string(bgra[i]) + "/" + std::to_string(bgra[i + 1]) + "/" + std::to_string(bgra[i + 2]);
}

struct ScreenComparison {
  std::string firstDifference;  // "x,y", empty when the screen shows the picture
  int visible = 0;              // pixels of the window on the screen
  int compared = 0;             // of those, opaque in the picture
  int comparedInBand = 0;       // of those, inside the band given
  int differing = 0;            // of those, shown differently
  DeviceRect differences;       // where those lie
};

inline ScreenComparison compareScreen(HWND hwnd, const std::vector<std::uint8_t>& expected, int width, int height,
                                      const DeviceRect& band = {}) {
  ScreenComparison c;
  const auto onScreen = screenPixels(hwnd, width, height);
  if (onScreen.size() != expected.size()) {
    c.firstDifference = "no read-back";
    return c;
  }
  RECT r;
  GetWindowRect(hwnd, &r);
  const int left = std::max(0, static_cast<int>(-r.left)), top = std::max(0, static_cast<int>(-r.top));
  const int right = std::min(width, GetSystemMetrics(SM_CXSCREEN) - static_cast<int>(r.left));
  const int bottom = std::min(height, GetSystemMetrics(SM_CYSCREEN) - static_cast<int>(r.top));
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      ++c.visible;
      const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 4;
      if (expected[i + 3] != 255) continue;
      ++c.compared;
      const bool inBand = x >= band.left && x < band.right && y >= band.top && y < band.bottom;
      if (inBand) ++c.comparedInBand;
      const bool differs =
          expected[i] != onScreen[i] || expected[i + 1] != onScreen[i + 1] || expected[i + 2] != onScreen[i + 2];
      if (differs) {
        ++c.differing;
        c.differences = unite(c.differences, DeviceRect{x, y, x + 1, y + 1});
      }
      if (differs && c.firstDifference.empty())
        c.firstDifference = std::to_string(x) + "," + std::to_string(y) + (inBand ? " (in the band)" : "") + ": BGR " +
                            rgb(expected, i) + " expected, " + rgb(onScreen, i) + " shown";
    }
  return c;
}

}  // namespace tesmarind::test
