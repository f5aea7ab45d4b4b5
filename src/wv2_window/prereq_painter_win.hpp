// Brings the prerequisite window's layered surface to the picture of its
// state, keeping what does not change between frames (the faded splash, the
// still layer of the animated screen, the frame left in the surface) so that
// an animation tick redraws only the moving parts. Owns the GDI+ objects
// (prereq_gdiplus_win.hpp) for the window's lifetime. Main thread only.
#pragma once
#include <windows.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "wv2_window/layered_surface_win.hpp"
#include "wv2_window/prereq_compose_win.hpp"
#include "wv2_window/prereq_assets.hpp"
#include "wv2_window/prereq_geometry.hpp"
#include "wv2_window/prereq_state.hpp"
#include "wv2_window/ui_language.hpp"

namespace Gdiplus {
class Bitmap;
}

namespace tesmarind {

struct PrereqGdi;

struct PaintedFrame {
  std::optional<RectF> primary;
  std::optional<RectF> secondary;
  // The device pixels that differ from the picture this painter last left
  // in the same surface: the whole surface after a full redraw, empty when
  // the frame came out the same.
  DeviceRect changed;
  // On the animated screen: the fixed rectangle holding every device pixel
  // the animation can ever change at this size, when every pixel in it is
  // opaque (it can then be shown on its own, over the same place of the
  // window, with the same result). Empty otherwise.
  DeviceRect band;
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
  float lineRatio() const;

  // Brings `surface` (made or reused at the scale's size) to the picture of
  // the window for `state`. A tick of the animated screen redraws only its
  // moving parts over the cached still layer when the surface still holds
  // this painter's previous frame; the result is the same, pixel for pixel,
  // as drawing everything. Nothing when the surface cannot be made: the
  // window keeps its last picture.
  std::optional<PaintedFrame> paint(LayeredSurface& surface, const PrereqState& state, UiLanguage lang,
                                    bool reducedMotion, float scale);

  // Forgets the cached layers so the next paint draws everything again
  // (benchmarks and tests).
  void dropCaches() {
    background_.clear();
    staticLayer_.clear();
    lastFrame_.reset();
  }

 private:
  explicit PrereqPainter(std::unique_ptr<PrereqGdi> gdi);
  void paintBackground(Gdiplus::Bitmap& target, std::span<std::uint8_t> pixels, SurfaceSize size, float scale);

  // What the static layer of the animated screen was drawn for.
  struct StaticKey {
    int width = 0, height = 0;
    UiLanguage lang = UiLanguage::English;
    Target hover = Target::None, pressed = Target::None, focus = Target::None;
    bool operator==(const StaticKey&) const = default;
  };
  std::unique_ptr<PrereqGdi> gdi_;
  // The splash after the fade at the current size: it never changes between
  // frames, so each frame starts from a copy instead of re-scaling the image.
  std::vector<std::uint8_t> background_;
  int backgroundWidth_ = 0;
  int backgroundHeight_ = 0;
  // InstallingScreen without its moving parts, at the current size and state.
  std::vector<std::uint8_t> staticLayer_;
  StaticKey staticKey_;

  // What the moving parts of an animated frame look like, and which device
  // pixels they cover.
  struct Motion {
    MovingParts look;
    DeviceRect covered;
  };
  // The animated frame left in a surface: its memory, the still layer's key
  // and the moving parts drawn over it (corners masked).
  struct LastFrame {
    const std::uint8_t* bits = nullptr;
    StaticKey key;
    Motion motion;
    DeviceRect band;  // as PaintedFrame::band
  };
  std::optional<LastFrame> lastFrame_;
};

// The part of a premultiplied picture `width` pixels wide whose pixels are all
// opaque: `area` itself, or empty when any pixel in it is not.
DeviceRect opaqueOrEmpty(std::span<const std::uint8_t> bgra, int width, const DeviceRect& area);

}  // namespace tesmarind
