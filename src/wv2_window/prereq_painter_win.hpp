// Draws the prerequisite window with GDI+ into its layered surface and hands
// the picture to Windows. Owns the GDI+ session and the carried image and
// font for the window's lifetime. Main thread only.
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
#include "wv2_window/prereq_assets.hpp"
#include "wv2_window/prereq_geometry.hpp"
#include "wv2_window/prereq_state.hpp"
#include "wv2_window/ui_language.hpp"

namespace Gdiplus {
class Bitmap;
}

namespace tesmarind {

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
  float lineRatio() const { return lineRatio_; }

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

  struct Gdi;  // the GDI+ objects, opaque outside the painter

 private:
  explicit PrereqPainter(std::unique_ptr<Gdi> gdi);
  void paintBackground(Gdiplus::Bitmap& target, std::span<std::uint8_t> pixels, SurfaceSize size, float scale);

  // What the static layer of the animated screen was drawn for.
  struct StaticKey {
    int width = 0, height = 0;
    UiLanguage lang = UiLanguage::English;
    Target hover = Target::None, pressed = Target::None, focus = Target::None;
    bool operator==(const StaticKey&) const = default;
  };
  std::unique_ptr<Gdi> gdi_;
  float lineRatio_ = 1.4f;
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
    std::array<std::uint32_t, 3> squares{};
    float barLeft = 0;
    bool reducedMotion = false;
    std::wstring elapsed;
    float elapsedWidth = 0;  // as measured
    DeviceRect covered;
    bool sameLook(const Motion& o) const {
      return squares == o.squares && barLeft == o.barLeft && reducedMotion == o.reducedMotion && elapsed == o.elapsed;
    }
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

// Shows the surface as the window's picture, with per-pixel alpha. Only the
// `changed` part is handed over when it is smaller than the surface (the
// window must show the surface's previous state elsewhere); nothing at all
// when it is empty. False when the window refused the picture.
bool presentLayered(HWND window, const LayeredSurface& surface, const DeviceRect& changed);

}  // namespace tesmarind
