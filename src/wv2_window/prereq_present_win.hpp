// Hands a drawn surface to the prerequisite window as its picture. Main
// thread only.
#pragma once
#include <windows.h>

#include "wv2_window/layered_surface_win.hpp"
#include "wv2_window/prereq_geometry.hpp"

namespace tesmarind {

// Shows the surface as the window's picture, with per-pixel alpha. Only the
// `changed` part is handed over when it is smaller than the surface (the
// window must show the surface's previous state elsewhere); nothing at all
// when it is empty. False when the window refused the picture.
bool presentLayered(HWND window, const LayeredSurface& surface, const DeviceRect& changed);

}  // namespace tesmarind
