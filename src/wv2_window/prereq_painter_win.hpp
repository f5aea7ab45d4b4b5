// Draws the prerequisite window with GDI+ into its layered surface and hands
// the picture to Windows. Owns the GDI+ session and the carried image and
// font for the window's lifetime. Main thread only.
#pragma once
#include <windows.h>

#include <memory>
#include <optional>

#include "wv2_window/layered_surface_win.hpp"
#include "wv2_window/prereq_assets.hpp"
#include "wv2_window/prereq_geometry.hpp"
#include "wv2_window/prereq_state.hpp"
#include "wv2_window/ui_language.hpp"

namespace tesmarind {

struct PaintedButtons {
  std::optional<RectF> primary;
  std::optional<RectF> secondary;
};

class PrereqPainter {
 public:
  // Starts GDI+, decodes the splash, loads the font (exactly one family) and
  // prepares the string format. Nothing on any failure, with all released.
  static std::unique_ptr<PrereqPainter> create(const PrereqAssets& assets);
  ~PrereqPainter();
  PrereqPainter(const PrereqPainter&) = delete;
  PrereqPainter& operator=(const PrereqPainter&) = delete;

  // Line height / font size of the carried font (1.4 when unknown).
  float lineRatio() const { return lineRatio_; }

  // Draws the whole window for `state` into `surface` (made or reused at the
  // scale's size). Nothing when the surface cannot be made: the window keeps
  // its last picture.
  std::optional<PaintedButtons> paint(LayeredSurface& surface, const PrereqState& state, UiLanguage lang,
                                      bool reducedMotion, float scale);

  // Forgets the cached background so the next paint draws the splash and the
  // fade again (benchmarks).
  void dropBackgroundCache() { background_.clear(); }

  struct Gdi;  // the GDI+ objects, opaque outside the painter

 private:
  explicit PrereqPainter(std::unique_ptr<Gdi> gdi);
  std::unique_ptr<Gdi> gdi_;
  float lineRatio_ = 1.4f;
  // The splash after the fade at the current size: it never changes between
  // frames, so each frame starts from a copy instead of re-scaling the image.
  std::vector<std::uint8_t> background_;
  int backgroundWidth_ = 0;
  int backgroundHeight_ = 0;
};

// Shows the surface as the window's picture, with per-pixel alpha.
void presentLayered(HWND window, const LayeredSurface& surface);

}  // namespace tesmarind
