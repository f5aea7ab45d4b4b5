/*
 * Shows a surface in a layered window, choosing between a full update and a partial one by the
 * changed area.
 */
#include "wv2_window/prereq_present_win.hpp"

namespace tesmarind {

bool presentLayered(HWND window, const LayeredSurface& surface, const DeviceRect& changed) {
  if (changed.empty()) return true;
  SIZE size{surface.width(), surface.height()};
  POINT source{0, 0};
  // The constant alpha of 255 adds no fading, so the premultiplied per-pixel alpha alone decides.
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  if (changed == wholeSurface(surface.width(), surface.height()))
    return UpdateLayeredWindow(window, nullptr, nullptr, &size, surface.dc(), &source, 0, &blend, ULW_ALPHA) != FALSE;
  // The same call with a dirty rectangle: the system copies that part only.
  const RECT dirty{changed.left, changed.top, changed.right, changed.bottom};
  // Fields left null, such as the destination point, keep the window where it is.
  UPDATELAYEREDWINDOWINFO info{};
  info.cbSize = sizeof info;
  info.psize = &size;
  info.hdcSrc = surface.dc();
  info.pptSrc = &source;
  info.pblend = &blend;
  info.dwFlags = ULW_ALPHA;
  info.prcDirty = &dirty;
  return UpdateLayeredWindowIndirect(window, &info) != FALSE;
}

}  // namespace tesmarind
