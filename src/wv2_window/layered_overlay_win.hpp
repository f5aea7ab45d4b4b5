// A small layered window that shows one rectangle of its owner's picture
// over the same place of the owner. The owner hands its animation to it
// instead of to itself, because the system's cost of a hand-over grows with
// the area of the window that receives it, not with the part that changed.
// It never takes input or activation: the mouse falls through to the owner
// and the keyboard stays with it. Owned by its owner (kept above it, and
// destroyed with it). Main thread only (the owner's thread).
#pragma once
#include <windows.h>

#include "common/handles_win.hpp"
#include "wv2_window/layered_surface_win.hpp"
#include "wv2_window/prereq_geometry.hpp"

namespace tesmarind {

class LayeredOverlay {
 public:
  LayeredOverlay() = default;
  LayeredOverlay(const LayeredOverlay&) = delete;
  LayeredOverlay& operator=(const LayeredOverlay&) = delete;
  ~LayeredOverlay() { destroy(); }

  // Makes the hidden overlay; false when the system refuses it (the owner
  // then hands everything to itself).
  bool create(HWND owner);
  void destroy();

  HWND handle() const { return hwnd_.get(); }
  bool showing() const { return hwnd_ && IsWindowVisible(hwnd_.get()); }
  // The rectangle of the owner's surface it shows.
  const DeviceRect& band() const { return band_; }

  // Shows `band` of `surface` (the owner's whole picture) over the owner,
  // showing the overlay when hidden; false when the system refused it.
  bool present(const LayeredSurface& surface, const DeviceRect& band);
  void hide();
  // Puts the overlay back over its band after the owner moved.
  void follow();

 private:
  POINT placeOnScreen(const DeviceRect& band) const;

  HWND owner_ = nullptr;
  UniqueWindow hwnd_;
  DeviceRect band_;
};

}  // namespace tesmarind
