/*
 * Computes where things sit on the logical canvas, converts that to device pixels, and rewrites a
 * surface's bytes for the fade and the rounded corners. The functions share no state: each result
 * follows from the arguments and constants. The two pixel passes need a fixed order. applyFade
 * comes first because it sets alpha to 255 everywhere and would fill the corners in again;
 * applyCornerMask comes last and once per drawn picture, because it multiplies the bytes it finds.
 */
#include "wv2_window/prereq_geometry.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace tesmarind {
namespace {

// Stops must rise strictly in y, since fadeFactor divides by the gap between neighbours.
struct FadeStop {
  double y;
  double m;
};

// An ease-in-out ramp sampled every 6 logical pixels.
constexpr std::array<FadeStop, 17> fadeStops = {{{196, 0},
                                                 {202, 0.011},
                                                 {208, 0.043},
                                                 {214, 0.092},
                                                 {220, 0.156},
                                                 {226, 0.232},
                                                 {232, 0.316},
                                                 {238, 0.407},
                                                 {244, 0.5},
                                                 {250, 0.593},
                                                 {256, 0.684},
                                                 {262, 0.768},
                                                 {268, 0.844},
                                                 {274, 0.908},
                                                 {280, 0.957},
                                                 {286, 0.989},
                                                 {292, 1}}};

std::uint8_t scaled(std::uint8_t value, double factor) {
  const double v = std::round(static_cast<double>(value) * factor);
  return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}

// One coordinate of a cubic curve running from 0 to 1; the start point is 0, so its term drops
// out.
double bezier(double t, double p1, double p2) {
  const double u = 1 - t;
  return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
}

}  // namespace

SurfaceSize surfaceSize(float scale) {
  return {static_cast<int>(std::lround(canvasWidth * scale)), static_cast<int>(std::lround(canvasHeight * scale))};
}

// Works leftwards from the margin at 776, so a wider secondary label pushes the primary button and
// the text column left. Label widths 60 and 50 give w2 = 90, x2 = 686, w1 = 108, x1 = 568 and
// textRight = 546.
ButtonRow buttonRow(float primaryLabelWidth, float secondaryLabelWidth) {
  ButtonRow row;
  const float w2 = secondaryLabelWidth + 40;
  const float x2 = 776 - w2;
  const float w1 = primaryLabelWidth + 48;
  const float x1 = x2 - 10 - w1;
  row.secondary = {x2, 290, w2, 50};
  row.primary = {x1, 290, w1, 50};
  row.textRight = x1 - 22;
  return row;
}

// Three body lines without a detail give bodyTop 280, trackTop 276 and titleTop 249. While
// installing, the title sits 14 higher to clear the 6-pixel track above trackTop.
TextLayout textLayout(std::size_t bodyLines, bool hasDetail, bool installing) {
  TextLayout t;
  t.base = hasDetail ? 319.0f : 340.0f;
  t.bodyTop = t.base - 20.0f * static_cast<float>(bodyLines);
  t.trackTop = t.bodyTop - 4;
  t.titleTop = t.trackTop - (installing ? 41.0f : 27.0f);
  return t;
}

Target hitTest(float x, float y, const std::optional<RectF>& primary, const std::optional<RectF>& secondary) {
  if (minimiseBox.contains(x, y)) return Target::Minimise;
  if (closeBox.contains(x, y)) return Target::Close;
  if (primary && primary->contains(x, y)) return Target::Primary;
  if (secondary && secondary->contains(x, y)) return Target::Secondary;
  return Target::None;
}

Target nextFocus(Target focus, bool shift) {
  if (focus == Target::Primary) return shift ? Target::Primary : Target::Secondary;
  if (focus == Target::Secondary) return Target::Primary;
  // With neither button focused, Tab enters at the primary one and Shift+Tab at the secondary one.
  return shift ? Target::Secondary : Target::Primary;
}

double fadeFactor(double y) {
  if (y <= fadeStops.front().y) return 0;
  if (y > fadeStops.back().y) return 1;
  for (std::size_t i = 1; i < fadeStops.size(); ++i) {
    const auto& a = fadeStops[i - 1];
    const auto& b = fadeStops[i];
    // Linear between two stops: y = 223 lies halfway from 220 to 226, giving 0.156 + 0.076 / 2 =
    // 0.194.
    if (y <= b.y) return a.m + (b.m - a.m) * (y - a.y) / (b.y - a.y);
  }
  // Only a NaN gets here, as it fails every comparison above.
  return 1;
}

void applyFade(std::span<std::uint8_t> bgra, int width, int height, float scale) {
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  for (int r = 0; r < height; ++r) {
    // Samples the row's centre in logical pixels: row 300 at scale 1.5 reads y = 200.33.
    const double keep = 1 - fadeFactor((r + 0.5) / static_cast<double>(scale));
    std::uint8_t* p = bgra.data() + static_cast<std::size_t>(r) * stride;
    std::uint8_t* end = p + stride;
    if (keep >= 1) {
      for (; p < end; p += 4) p[3] = 255;
    } else if (keep <= 0) {
      for (; p < end; p += 4) p[0] = p[1] = p[2] = 0, p[3] = 255;
    } else {
      // One lookup per row: the same factor applies to every byte value.
      std::array<std::uint8_t, 256> lut;
      for (int v = 0; v < 256; ++v) lut[static_cast<std::size_t>(v)] = scaled(static_cast<std::uint8_t>(v), keep);
      for (; p < end; p += 4) p[0] = lut[p[0]], p[1] = lut[p[1]], p[2] = lut[p[2]], p[3] = 255;
    }
  }
}

// A ramp one pixel wide across the arc: a centre exactly on it, such as (9, 12) with rho 15,
// counts as 0.5, and half a pixel further in as 1.
double cornerCoverage(double dx, double dy, double rho) {
  return std::clamp(rho - std::sqrt(dx * dx + dy * dy) + 0.5, 0.0, 1.0);
}

// Empty inputs are dropped first; otherwise a default rectangle would stretch the result to the
// origin.
DeviceRect unite(const DeviceRect& a, const DeviceRect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// The clock width passed here puts the clock box's left edge at 24, level with the squares; its
// spare room on the right takes the band to 784, past the track's end at 776.
RectF animationBand(float titleTop, float trackTop, float clockTextTop) {
  const RectF parts[] = {loaderSquaresBox(titleTop), progressTrackBox(trackTop),
                         clockBox(776 - 4 - loaderSquareX(0), clockTextTop)};
  float left = parts[0].x, top = parts[0].y, right = parts[0].x + parts[0].w, bottom = parts[0].y + parts[0].h;
  for (const RectF& r : parts) {
    left = std::min(left, r.x);
    top = std::min(top, r.y);
    right = std::max(right, r.x + r.w);
    bottom = std::max(bottom, r.y + r.h);
  }
  return {left, top, right - left, bottom - top};
}

DeviceRect deviceBounds(const RectF& logical, float scale, int width, int height) {
  // One device pixel beyond the rounded-out edges: anti-aliasing and the
  // half-pixel offset reach that far at most.
  const double s = scale;
  const int left = static_cast<int>(std::floor(logical.x * s)) - 1;
  const int top = static_cast<int>(std::floor(logical.y * s)) - 1;
  const int right = static_cast<int>(std::ceil((logical.x + logical.w) * s)) + 1;
  const int bottom = static_cast<int>(std::ceil((logical.y + logical.h) * s)) + 1;
  DeviceRect r{std::max(left, 0), std::max(top, 0), std::min(right, width), std::min(bottom, height)};
  // Clipping can leave an inverted rectangle when the area is off the surface; it is returned as
  // the plain empty one.
  if (r.empty()) return {};
  return r;
}

// Scales alpha along with the colours so the pixels stay premultiplied. A second pass over the
// same pixels would thin the arc's edge again, so a redrawn area must be restored unmasked first.
void applyCornerMask(std::span<std::uint8_t> bgra, int width, int height, float scale, std::optional<DeviceRect> clip) {
  const DeviceRect area = clip.value_or(wholeSurface(width, height));
  const double rho = 15.0 * static_cast<double>(scale);
  const int n = static_cast<int>(std::ceil(rho));
  struct Corner {
    double cx, cy;
    int sx, sy;
    int x0, y0;
  };
  const std::array<Corner, 4> corners = {{
      {rho, rho, -1, -1, 0, 0},
      {width - rho, rho, +1, -1, width - n, 0},
      {rho, height - rho, -1, +1, 0, height - n},
      {width - rho, height - rho, +1, +1, width - n, height - n},
  }};
  for (const auto& c : corners) {
    for (int y = std::max({c.y0, 0, area.top}); y < std::min({c.y0 + n, height, area.bottom}); ++y) {
      for (int x = std::max({c.x0, 0, area.left}); x < std::min({c.x0 + n, width, area.right}); ++x) {
        const double dx = x + 0.5 - c.cx;
        const double dy = y + 0.5 - c.cy;
        // The corner box is rounded up and may reach past the arc's centre, where the outline is
        // straight and pixels keep their value.
        if (c.sx * dx <= 0 || c.sy * dy <= 0) continue;
        const double a = cornerCoverage(dx, dy, rho);
        std::uint8_t* p = bgra.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 4;
        for (int k = 0; k < 4; ++k) p[k] = scaled(p[k], a);
      }
    }
  }
}

// Square 1 is lit from 300 to 605 ms, overlapping its neighbours by 6 ms. Adding 900 first keeps
// the unsigned subtraction from wrapping for indices 0 to 2.
bool loaderSquareLit(int index, std::uint64_t elapsedMs) {
  return (elapsedMs + 900 - 300 * static_cast<std::uint64_t>(index)) % 900 < 306;
}

// Bisects for the curve parameter whose horizontal coordinate is p, which works because that
// coordinate rises steadily, then returns the vertical one. 24 halvings narrow it to about 6e-8.
double easeInOut(double p) {
  double low = 0, high = 1;
  for (int i = 0; i < 24; ++i) {
    const double k = (low + high) / 2;
    if (p > bezier(k, 0.42, 0.58))
      low = k;
    else
      high = k;
  }
  return bezier((low + high) / 2, 0, 1);
}

// Runs from -201.6, where the bar's right edge just meets the track at 24, to nearly 791, beyond
// the track's end. At 700 ms it is at 294.72.
double sweepBarLeft(std::uint64_t elapsedMs) {
  const double p = static_cast<double>(elapsedMs % 1400) / 1400.0;
  return (4.4 * easeInOut(p) - 1) * static_cast<double>(sweepBarWidth) + 24;
}

}  // namespace tesmarind
