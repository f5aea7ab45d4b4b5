#include "wv2_window/prereq_painter_win.hpp"

#include <cstring>

#include "wv2_window/prereq_canvas_win.hpp"
#include "wv2_window/prereq_compose_win.hpp"
#include "wv2_window/prereq_gdiplus_win.hpp"

namespace tesmarind {
namespace {

namespace gp = Gdiplus;

// Copies the pixels of `area` from a whole picture of the same size.
void copyArea(std::span<std::uint8_t> to, const std::vector<std::uint8_t>& from, int width, const DeviceRect& area) {
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  const std::size_t offset = static_cast<std::size_t>(area.left) * 4;
  const std::size_t bytes = static_cast<std::size_t>(area.right - area.left) * 4;
  for (int y = area.top; y < area.bottom; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * stride + offset;
    std::memcpy(to.data() + row, from.data() + row, bytes);
  }
}

}  // namespace

PrereqPainter::PrereqPainter(std::unique_ptr<PrereqGdi> gdi) : gdi_(std::move(gdi)) {}
PrereqPainter::~PrereqPainter() = default;

std::unique_ptr<PrereqPainter> PrereqPainter::create(const PrereqAssets& assets) {
  auto gdi = startPrereqGdi(assets);
  if (!gdi) return nullptr;
  return std::unique_ptr<PrereqPainter>(new PrereqPainter(std::move(gdi)));
}

float PrereqPainter::lineRatio() const { return gdi_->lineRatio; }

void PrereqPainter::paintBackground(gp::Bitmap& target, std::span<std::uint8_t> pixels, SurfaceSize size, float scale) {
  // Splash and fade depend on the size only.
  if (backgroundWidth_ == size.width && backgroundHeight_ == size.height && background_.size() == pixels.size()) {
    std::memcpy(pixels.data(), background_.data(), pixels.size());
    return;
  }
  {
    gp::Graphics g(&target);
    prepare(g, scale);
    g.Clear(gp::Color(0xFF000000));
    g.SetInterpolationMode(gp::InterpolationModeHighQualityBicubic);
    g.DrawImage(gdi_->splash.get(), gp::RectF(0, 0, 800, 300));
  }
  applyFade(pixels, size.width, size.height, scale);
  background_.assign(pixels.begin(), pixels.end());
  backgroundWidth_ = size.width;
  backgroundHeight_ = size.height;
}

std::optional<PaintedFrame> PrereqPainter::paint(LayeredSurface& surface, const PrereqState& state, UiLanguage lang,
                                                 bool reducedMotion, float scale) {
  const SurfaceSize size = surfaceSize(scale);
  if (!surface.ensure(size.width, size.height)) return std::nullopt;
  const auto pixels = surface.pixels();
  gp::Bitmap target(size.width, size.height, 4 * size.width, PixelFormat32bppPARGB,
                    reinterpret_cast<BYTE*>(pixels.data()));

  const bool installing = isInstalling(state.screen());
  const ScreenText text = screenText(state.screen(), lang);
  const TextLayout layout = textLayout(text.bodyLines.size(), text.detail.has_value(), installing);
  const StaticKey key{size.width, size.height, lang, state.hover(), state.pressed(), state.focus()};
  const float elapsedTop = centredTextTop(layout.bodyTop, 20, 14, gdi_->lineRatio);

  // The moving parts of the animated screen for this tick, and the device
  // pixels they cover (the clock's layout box has room for glyphs that reach
  // past it).
  const auto motionNow = [&](Canvas& c) {
    Motion m{movingPartsAt(c, state, lang, reducedMotion), {}};
    const RectF clock = clockBox(m.look.elapsedWidth, elapsedTop);
    m.covered = unite(unite(deviceBounds(loaderSquaresBox(layout.titleTop), scale, size.width, size.height),
                            deviceBounds(progressTrackBox(layout.trackTop), scale, size.width, size.height)),
                      deviceBounds(clock, scale, size.width, size.height));
    return m;
  };

  // A tick over this painter's previous frame in the same surface: put the
  // still layer back where the moving parts were and will be, and draw them
  // again there only.
  if (installing && lastFrame_ && lastFrame_->bits == pixels.data() && lastFrame_->key == key && staticKey_ == key &&
      staticLayer_.size() == pixels.size()) {
    gp::Graphics g(&target);
    prepare(g, scale);
    Canvas c(g, *gdi_);
    Motion m = motionNow(c);
    if (m.look.sameLook(lastFrame_->motion.look)) return PaintedFrame{std::nullopt, std::nullopt, {}, lastFrame_->band};
    const DeviceRect area = unite(lastFrame_->motion.covered, m.covered);
    copyArea(pixels, staticLayer_, size.width, area);
    drawMovingParts(c, m.look, layout, elapsedTop);
    g.Flush(gp::FlushIntentionSync);
    applyCornerMask(pixels, size.width, size.height, scale, area);
    lastFrame_->motion = std::move(m);
    return PaintedFrame{std::nullopt, std::nullopt, area, lastFrame_->band};
  }

  // What the animation does not touch is drawn once and copied on each tick:
  // the moving parts (squares, bar, clock) never overlap it.
  PaintedFrame frame;
  frame.changed = wholeSurface(size.width, size.height);
  if (installing && staticKey_ == key && staticLayer_.size() == pixels.size()) {
    std::memcpy(pixels.data(), staticLayer_.data(), pixels.size());
  } else {
    paintBackground(target, pixels, size, scale);
    gp::Graphics g(&target);
    prepare(g, scale);
    Canvas c(g, *gdi_);
    const StillButtons buttons = drawStillScreen(c, state, text, layout);
    frame.primary = buttons.primary;
    frame.secondary = buttons.secondary;
    if (installing) {
      g.Flush(gp::FlushIntentionSync);
      staticLayer_.assign(pixels.begin(), pixels.end());
      staticKey_ = key;
    }
  }

  lastFrame_.reset();
  if (installing) {
    gp::Graphics g(&target);
    prepare(g, scale);
    Canvas c(g, *gdi_);
    Motion m = motionNow(c);
    drawMovingParts(c, m.look, layout, elapsedTop);
    g.Flush(gp::FlushIntentionSync);
    lastFrame_ = LastFrame{pixels.data(), key, std::move(m), {}};
  }
  applyCornerMask(pixels, size.width, size.height, scale);
  if (lastFrame_) {
    // Ticks draw inside the band only and keep it opaque, so checking it once
    // per full picture is enough.
    const RectF band = animationBand(layout.titleTop, layout.trackTop, elapsedTop);
    lastFrame_->band = opaqueOrEmpty(pixels, size.width, deviceBounds(band, scale, size.width, size.height));
    frame.band = lastFrame_->band;
  }
  return frame;
}

DeviceRect opaqueOrEmpty(std::span<const std::uint8_t> bgra, int width, const DeviceRect& area) {
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x)
      if (bgra[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4 + 3] != 255) return {};
  return area;
}

}  // namespace tesmarind
