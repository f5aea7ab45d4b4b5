#include "wv2_window/prereq_painter_win.hpp"

#include <objidl.h>
#include <shlwapi.h>
// GDI+ needs the COM declarations above.
#include <gdiplus.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "common/wide_win.hpp"

namespace tesmarind {

namespace gp = Gdiplus;

struct PrereqPainter::Gdi {
  ULONG_PTR token = 0;
  std::unique_ptr<gp::Bitmap> splash;
  std::unique_ptr<gp::PrivateFontCollection> fonts;
  std::unique_ptr<gp::FontFamily> family;
  std::unique_ptr<gp::StringFormat> format;
  std::array<std::unique_ptr<gp::Font>, 21> fontBySize;  // pixel sizes 12 to 20

  ~Gdi() {
    for (auto& f : fontBySize) f.reset();
    format.reset();
    family.reset();
    fonts.reset();
    splash.reset();
    if (token) gp::GdiplusShutdown(token);
  }

  gp::Font& font(int size) {
    auto& slot = fontBySize[static_cast<std::size_t>(size)];
    if (!slot) slot = std::make_unique<gp::Font>(family.get(), static_cast<gp::REAL>(size), gp::FontStyleRegular,
                                                 gp::UnitPixel);
    return *slot;
  }
};

namespace {

using Argb = gp::ARGB;

// Drawing helpers on one graphics object in logical coordinates.
class Canvas {
 public:
  Canvas(gp::Graphics& g, PrereqPainter::Gdi& gdi, float lineRatio) : g_(g), gdi_(gdi), lineRatio_(lineRatio) {}

  static void roundedPath(gp::GraphicsPath& path, float x, float y, float w, float h, float r) {
    const float d = 2 * r;
    path.AddArc(x, y, d, d, 180, 90);
    path.AddArc(x + w - d, y, d, d, 270, 90);
    path.AddArc(x + w - d, y + h - d, d, d, 0, 90);
    path.AddArc(x, y + h - d, d, d, 90, 90);
    path.CloseFigure();
  }
  void fillRounded(float x, float y, float w, float h, float r, Argb colour) {
    gp::GraphicsPath path;
    roundedPath(path, x, y, w, h, r);
    gp::SolidBrush brush{gp::Color(colour)};
    g_.FillPath(&brush, &path);
  }
  void outlineRounded(float x, float y, float w, float h, float r, Argb colour) {
    gp::GraphicsPath path;
    roundedPath(path, x, y, w, h, r);
    gp::Pen pen(gp::Color(colour), 2);
    g_.DrawPath(&pen, &path);
  }
  void line(float x1, float y1, float x2, float y2, Argb colour) {
    gp::Pen pen(gp::Color(colour), 1.4f);
    g_.DrawLine(&pen, x1, y1, x2, y2);
  }
  float measure(const std::wstring& text, int size) {
    gp::RectF box;
    g_.MeasureString(text.c_str(), static_cast<INT>(text.size()), &gdi_.font(size), gp::RectF(0, 0, 10000, 1000),
                     gdi_.format.get(), &box);
    return box.Width;
  }
  void draw(const std::wstring& text, int size, float x, float y, float width, Argb colour) {
    gp::SolidBrush brush{gp::Color(colour)};
    g_.DrawString(text.c_str(), static_cast<INT>(text.size()), &gdi_.font(size),
                  gp::RectF(x, y, std::max(width, 1.0f), 2.0f * static_cast<float>(size)), gdi_.format.get(), &brush);
  }
  void drawCentred(const std::wstring& text, int size, float cx, float cy, Argb colour) {
    const float w = measure(text, size);
    draw(text, size, cx - w / 2, cy - lineRatio_ * static_cast<float>(size) / 2, w + 2, colour);
  }
  float lineRatio() const { return lineRatio_; }
  gp::Graphics& graphics() { return g_; }

 private:
  gp::Graphics& g_;
  PrereqPainter::Gdi& gdi_;
  float lineRatio_;
};

void prepare(gp::Graphics& g, float scale) {
  g.SetSmoothingMode(gp::SmoothingModeAntiAlias);
  g.SetPixelOffsetMode(gp::PixelOffsetModeHalf);
  g.SetTextRenderingHint(gp::TextRenderingHintAntiAlias);
  g.SetTextContrast(0);
  g.ScaleTransform(scale, scale);
}

void drawTitleBarButtons(Canvas& c, const PrereqState& state) {
  const Target hover = state.hover();
  const bool installing = isInstalling(state.screen());
  // Minimise: lit under the mouse on every screen.
  c.fillRounded(minimiseBox.x, minimiseBox.y, minimiseBox.w, minimiseBox.h, 4,
                hover == Target::Minimise ? 0xFF2C2C2C : 0xFF1B1B1B);
  const float mx = minimiseBox.x + minimiseBox.w / 2, my = minimiseBox.y + minimiseBox.h / 2;
  c.line(mx - 3.5f, my, mx + 3.5f, my, 0xFFFFFFFF);
  // Close: disabled while the bootstrapper runs, whatever the mouse does.
  const bool closeLit = !installing && hover == Target::Close;
  c.fillRounded(closeBox.x, closeBox.y, closeBox.w, closeBox.h, 4, closeLit ? 0xFFFF5555 : 0xFF1B1B1B);
  const Argb cross = installing ? 0xFF5C5C5C : closeLit ? 0xFF000000 : 0xFFFFFFFF;
  const float cx = closeBox.x + closeBox.w / 2, cy = closeBox.y + closeBox.h / 2;
  c.line(cx - 4, cy - 4, cx + 4, cy + 4, cross);
  c.line(cx + 4, cy - 4, cx - 4, cy + 4, cross);
}

ButtonRow drawBottomButtons(Canvas& c, const PrereqState& state, const std::wstring& primary,
                            const std::wstring& secondary) {
  const ButtonRow row = buttonRow(c.measure(primary, 16), c.measure(secondary, 15));
  const RectF& s = row.secondary;
  c.fillRounded(s.x, 290, s.w, 50, 6, 0xFF000000);
  c.outlineRounded(s.x + 1, 291, s.w - 2, 48, 5, state.hover() == Target::Secondary ? 0xFFFFFFFF : 0xFF3D3D3D);
  c.drawCentred(secondary, 15, s.x + s.w / 2, 315, 0xFFFFFFFF);
  if (state.focus() == Target::Secondary) c.outlineRounded(s.x - 3, 287, s.w + 6, 56, 9, 0xFFFFFFFF);

  const RectF& p = row.primary;
  c.fillRounded(p.x, 290, p.w, 50, 6, 0xFF8A0F82);  // the lower edge
  float labelY = 313.5f;
  if (state.hover() == Target::Primary && state.pressed() == Target::Primary) {
    c.fillRounded(p.x, 293, p.w, 47, 6, 0xFFD943CF);
    labelY = 316.5f;
  } else {
    c.fillRounded(p.x, 290, p.w, 46, 6, state.hover() == Target::Primary ? 0xFFD943CF : 0xFFBF2AB5);
  }
  c.drawCentred(primary, 16, p.x + p.w / 2, labelY, 0xFFFFFFFF);
  if (state.focus() == Target::Primary) c.outlineRounded(p.x - 3, 287, p.w + 6, 56, 9, 0xFFFFFFFF);
  return row;
}

void fillGradient(gp::Graphics& g, const gp::GraphicsPath& shape, const gp::RectF& box, BYTE alpha) {
  gp::LinearGradientBrush brush(box, gp::Color(alpha, 0x8A, 0x0F, 0x82), gp::Color(alpha, 0xF5, 0x68, 0xEB),
                                gp::LinearGradientModeHorizontal);
  brush.SetWrapMode(gp::WrapModeTileFlipX);
  const gp::Color colours[3] = {gp::Color(alpha, 0x8A, 0x0F, 0x82), gp::Color(alpha, 0xD9, 0x32, 0xCE),
                                gp::Color(alpha, 0xF5, 0x68, 0xEB)};
  const gp::REAL positions[3] = {0.0f, 0.21f, 1.0f};
  brush.SetInterpolationColors(colours, positions, 3);
  g.FillPath(&brush, &shape);
}

void drawProgress(Canvas& c, float trackTop, bool reducedMotion, float barLeft) {
  gp::Graphics& g = c.graphics();
  const float y = trackTop - 6;
  c.fillRounded(24, y, 752, 6, 3, 0xFF2C2C2C);
  gp::GraphicsPath track;
  Canvas::roundedPath(track, 24, y, 752, 6, 3);
  g.SetClip(&track, gp::CombineModeReplace);
  if (reducedMotion) {
    fillGradient(g, track, gp::RectF(23.5f, y, 753, 6), 0x59);
  } else {
    gp::GraphicsPath bar;
    Canvas::roundedPath(bar, barLeft, y, sweepBarWidth, 6, 3);
    fillGradient(g, bar, gp::RectF(barLeft - 0.5f, y, sweepBarWidth + 1, 6), 0xFF);
  }
  g.ResetClip();
}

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

PrereqPainter::PrereqPainter(std::unique_ptr<Gdi> gdi) : gdi_(std::move(gdi)) {}
PrereqPainter::~PrereqPainter() = default;

std::unique_ptr<PrereqPainter> PrereqPainter::create(const PrereqAssets& assets) {
  auto gdi = std::make_unique<Gdi>();
  gp::GdiplusStartupInput input;  // version 1
  if (gp::GdiplusStartup(&gdi->token, &input, nullptr) != gp::Ok) {
    gdi->token = 0;
    return nullptr;
  }
  // The splash: decoded from memory, then copied once into the pixel format
  // the surface uses, so the stream can go and drawing needs no conversion.
  IStream* stream = SHCreateMemStream(reinterpret_cast<const BYTE*>(assets.splashPng.data()),
                                      static_cast<UINT>(assets.splashPng.size()));
  if (!stream) return nullptr;
  {
    gp::Bitmap decoded(stream, FALSE);
    if (decoded.GetLastStatus() == gp::Ok && decoded.GetWidth() > 0 && decoded.GetHeight() > 0) {
      gdi->splash.reset(decoded.Clone(0, 0, static_cast<INT>(decoded.GetWidth()),
                                      static_cast<INT>(decoded.GetHeight()), PixelFormat32bppPARGB));
    }
  }
  stream->Release();
  if (!gdi->splash || gdi->splash->GetLastStatus() != gp::Ok) return nullptr;

  gdi->fonts = std::make_unique<gp::PrivateFontCollection>();
  if (gdi->fonts->AddMemoryFont(assets.font.data(), static_cast<INT>(assets.font.size())) != gp::Ok) return nullptr;
  if (gdi->fonts->GetFamilyCount() != 1) return nullptr;
  gdi->family = std::make_unique<gp::FontFamily>();
  INT found = 0;
  if (gdi->fonts->GetFamilies(1, gdi->family.get(), &found) != gp::Ok || found != 1) return nullptr;

  std::unique_ptr<gp::StringFormat> format(gp::StringFormat::GenericTypographic()->Clone());
  if (!format || format->GetLastStatus() != gp::Ok) return nullptr;
  format->SetFormatFlags(gp::StringFormatFlagsNoWrap | gp::StringFormatFlagsMeasureTrailingSpaces);
  format->SetTrimming(gp::StringTrimmingEllipsisCharacter);
  gdi->format = std::move(format);

  float ratio = 1.4f;
  const UINT16 em = gdi->family->GetEmHeight(gp::FontStyleRegular);
  const UINT16 ascent = gdi->family->GetCellAscent(gp::FontStyleRegular);
  const UINT16 descent = gdi->family->GetCellDescent(gp::FontStyleRegular);
  if (gdi->family->GetLastStatus() == gp::Ok && em != 0)
    ratio = static_cast<float>(ascent + descent) / static_cast<float>(em);

  std::unique_ptr<PrereqPainter> painter(new PrereqPainter(std::move(gdi)));
  painter->lineRatio_ = ratio;
  return painter;
}

void PrereqPainter::paintBackground(gp::Bitmap& target, std::span<std::uint8_t> pixels, SurfaceSize size,
                                    float scale) {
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

  const Screen& screen = state.screen();
  const bool installing = isInstalling(screen);
  const ScreenText text = screenText(screen, lang);
  const TextLayout layout = textLayout(text.bodyLines.size(), text.detail.has_value(), installing);
  const StaticKey key{size.width, size.height, lang, state.hover(), state.pressed(), state.focus()};
  const float elapsedTop = centredTextTop(layout.bodyTop, 20, 14, lineRatio_);

  // The moving parts of the animated screen for this tick.
  const auto motionNow = [&](Canvas& c) {
    Motion m;
    m.reducedMotion = reducedMotion;
    for (int i = 0; i < 3; ++i)
      m.squares[static_cast<std::size_t>(i)] = reducedMotion                           ? 0xB3D943CF
                                               : loaderSquareLit(i, state.elapsedMs()) ? 0xFFD943CF
                                                                                       : 0x40D943CF;
    m.barLeft = reducedMotion ? 0.0f : static_cast<float>(sweepBarLeft(state.elapsedMs()));
    m.elapsed = toWide(elapsedLine(state.elapsedSeconds(), lang));
    // The clock's layout box, with room for glyphs that reach past it.
    m.elapsedWidth = c.measure(m.elapsed, 14);
    const RectF clock = clockBox(m.elapsedWidth, elapsedTop);
    m.covered = unite(unite(deviceBounds(loaderSquaresBox(layout.titleTop), scale, size.width, size.height),
                            deviceBounds(progressTrackBox(layout.trackTop), scale, size.width, size.height)),
                      deviceBounds(clock, scale, size.width, size.height));
    return m;
  };
  const auto drawMotion = [&](Canvas& c, const Motion& m) {
    gp::Graphics& g = c.graphics();
    for (int i = 0; i < 3; ++i) {
      gp::SolidBrush brush{gp::Color(m.squares[static_cast<std::size_t>(i)])};
      g.FillRectangle(&brush, loaderSquareX(i), loaderSquareTop(layout.titleTop), loaderSquareSize,
                      loaderSquareSize);
    }
    drawProgress(c, layout.trackTop, m.reducedMotion, m.barLeft);
    c.draw(m.elapsed, 14, 776 - m.elapsedWidth, elapsedTop, m.elapsedWidth + 4, 0xFFC9C9C9);
  };

  // A tick over this painter's previous frame in the same surface: put the
  // still layer back where the moving parts were and will be, and draw them
  // again there only.
  if (installing && lastFrame_ && lastFrame_->bits == pixels.data() && lastFrame_->key == key &&
      staticKey_ == key && staticLayer_.size() == pixels.size()) {
    gp::Graphics g(&target);
    prepare(g, scale);
    Canvas c(g, *gdi_, lineRatio_);
    Motion m = motionNow(c);
    if (m.sameLook(lastFrame_->motion)) return PaintedFrame{std::nullopt, std::nullopt, {}, lastFrame_->band};
    const DeviceRect area = unite(lastFrame_->motion.covered, m.covered);
    copyArea(pixels, staticLayer_, size.width, area);
    drawMotion(c, m);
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
    Canvas c(g, *gdi_, lineRatio_);
    drawTitleBarButtons(c, state);

    float textRight = textRightWithoutButtons;
    if (text.primary && text.secondary) {
      const ButtonRow row = drawBottomButtons(c, state, toWide(*text.primary), toWide(*text.secondary));
      frame.primary = row.primary;
      frame.secondary = row.secondary;
      textRight = row.textRight;
    }
    const float e = layout.titleTop;
    float titleLeft = 24;
    if (showsFailureBadge(screen)) {
      c.fillRounded(24, e + 2.5f, 22, 22, 4, 0xFFFF5555);
      c.drawCentred(L"!", 15, 35, e + 13.5f, 0xFF000000);
      titleLeft = 56;
    } else if (installing) {
      titleLeft = 58;  // room for the loader squares
    }
    c.draw(toWide(text.title), 20, titleLeft, centredTextTop(e, 27, 20, lineRatio_), textRight - titleLeft,
           0xFFFFFFFF);
    for (std::size_t i = 0; i < text.bodyLines.size(); ++i)
      c.draw(toWide(text.bodyLines[i]), 14, 24,
             centredTextTop(layout.bodyTop + 20.0f * static_cast<float>(i), 20, 14, lineRatio_), textRight - 46,
             0xFFC9C9C9);
    if (text.detail)
      c.draw(toWide(*text.detail), 12, 24, centredTextTop(layout.base + 4, 17, 12, lineRatio_), textRight - 46,
             0xFF9C9C9C);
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
    Canvas c(g, *gdi_, lineRatio_);
    Motion m = motionNow(c);
    drawMotion(c, m);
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

bool presentLayered(HWND window, const LayeredSurface& surface, const DeviceRect& changed) {
  if (changed.empty()) return true;
  SIZE size{surface.width(), surface.height()};
  POINT source{0, 0};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  if (changed == wholeSurface(surface.width(), surface.height()))
    return UpdateLayeredWindow(window, nullptr, nullptr, &size, surface.dc(), &source, 0, &blend, ULW_ALPHA) != FALSE;
  // The same call with a dirty rectangle: the system copies that part only.
  const RECT dirty{changed.left, changed.top, changed.right, changed.bottom};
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
