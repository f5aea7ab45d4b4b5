// The prerequisite window's geometry on its 800 x 360 logical canvas, and the
// per-pixel passes (fade to black, rounded corners) that work on the surface's
// premultiplied B, G, R, A bytes. Kept free of any drawing library so that the
// numbers can be checked without a window. Pure, thread-safe.
#pragma once
#include <cstdint>
#include <optional>
#include <span>

namespace tesmarind {

inline constexpr float canvasWidth = 800;
inline constexpr float canvasHeight = 360;

// What lies under a point: 0 nothing, 1 minimise, 2 close, 3 primary, 4 secondary.
enum class Target : std::uint8_t { None = 0, Minimise = 1, Close = 2, Primary = 3, Secondary = 4 };

struct RectF {
  float x = 0, y = 0, w = 0, h = 0;
  // Left and top inclusive, right and bottom exclusive.
  bool contains(float px, float py) const { return px >= x && px < x + w && py >= y && py < y + h; }
  bool operator==(const RectF&) const = default;
};

inline constexpr RectF minimiseBox{730, 10, 26, 26};
inline constexpr RectF closeBox{762, 10, 26, 26};

// Device pixels for a scale (DPI / 96), rounding half away from zero.
struct SurfaceSize {
  int width = 0;
  int height = 0;
  bool operator==(const SurfaceSize&) const = default;
};
SurfaceSize surfaceSize(float scale);

// The bottom buttons, right-aligned with the secondary one outermost, sized
// by their measured label widths (logical pixels at 15 and 16 px).
struct ButtonRow {
  RectF primary;
  RectF secondary;
  float textRight = 0;  // right edge of the text column
};
ButtonRow buttonRow(float primaryLabelWidth, float secondaryLabelWidth);
inline constexpr float textRightWithoutButtons = 776;

// The text block is laid out bottom-up from a base line.
struct TextLayout {
  float base = 0;      // H: 319 with a detail line, 340 without
  float bodyTop = 0;   // G: first body row
  float trackTop = 0;  // F: below the title (the progress track's bottom)
  float titleTop = 0;  // E: top of the 27 px title row
};
TextLayout textLayout(std::size_t bodyLines, bool hasDetail, bool installing);

// Top of a line of text of `size` px centred in a row of `rowHeight`.
inline float centredTextTop(float rowTop, float rowHeight, float size, float lineRatio) {
  return rowTop + (rowHeight - size * lineRatio) / 2;
}

Target hitTest(float x, float y, const std::optional<RectF>& primary, const std::optional<RectF>& secondary);

// Tab and Shift+Tab between the two bottom buttons.
Target nextFocus(Target focus, bool shift);

// Darkening of the splash towards the text area at logical height y:
// 0 down to 196, 1 below 292, eased in between.
double fadeFactor(double y);

// Applies the fade to every device row and makes every pixel opaque.
void applyFade(std::span<std::uint8_t> bgra, int width, int height, float scale);

// Share of a corner pixel inside the 15-logical-pixel arc, for the pixel
// whose centre lies (dx, dy) from the arc's centre; rho in device pixels.
double cornerCoverage(double dx, double dy, double rho);

// A rectangle of device pixels: left and top inclusive, right and bottom
// exclusive.
struct DeviceRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool empty() const { return right <= left || bottom <= top; }
  // True when every pixel of `inner` lies in this rectangle (an empty one always does).
  bool holds(const DeviceRect& inner) const {
    return inner.empty() || (inner.left >= left && inner.top >= top && inner.right <= right && inner.bottom <= bottom);
  }
  bool operator==(const DeviceRect&) const = default;
};
// The smallest rectangle holding both (an empty one holds nothing).
DeviceRect unite(const DeviceRect& a, const DeviceRect& b);
inline DeviceRect wholeSurface(int width, int height) { return {0, 0, width, height}; }

// Every device pixel that drawing inside the logical rectangle can touch at
// this scale (anti-aliased edges included), clipped to the surface.
DeviceRect deviceBounds(const RectF& logical, float scale, int width, int height);

// Multiplies the four corners by their coverage (outside the arcs:
// transparent), only inside `clip` when given.
void applyCornerMask(std::span<std::uint8_t> bgra, int width, int height, float scale,
                     std::optional<DeviceRect> clip = std::nullopt);

// The three loader squares blink in turn with a period of 900 ms.
bool loaderSquareLit(int index, std::uint64_t elapsedMs);

// cubic-bezier(0.42, 0, 0.58, 1) at progress p in [0, 1], solved by bisection.
double easeInOut(double p);

// Left edge of the 225.6 px sweeping bar: once across the track every 1.4 s.
inline constexpr float sweepBarWidth = 225.6f;
double sweepBarLeft(std::uint64_t elapsedMs);

// Where each loader square and the progress track sit for a title row at E.
inline constexpr float loaderSquareSize = 6;
inline float loaderSquareX(int index) { return 24.0f + 9.0f * static_cast<float>(index); }
inline float loaderSquareTop(float titleTop) { return titleTop + 10.5f; }
// The three squares together, and the progress track (its bar never leaves it).
inline RectF loaderSquaresBox(float titleTop) {
  return {loaderSquareX(0), loaderSquareTop(titleTop), loaderSquareX(2) + loaderSquareSize - loaderSquareX(0),
          loaderSquareSize};
}
inline RectF progressTrackBox(float trackTop) { return {24, trackTop - 6, 752, 6}; }
// The elapsed time's layout box, right-aligned at 776 on the row whose text
// starts at `textTop`, with room for glyphs that reach past it.
inline RectF clockBox(float textWidth, float textTop) { return {776 - textWidth - 4, textTop - 4, textWidth + 12, 36}; }
// Everything the animation of the installing screen can ever change: the
// loader squares, the whole track and a clock as wide as the text column.
RectF animationBand(float titleTop, float trackTop, float clockTextTop);

}  // namespace tesmarind
