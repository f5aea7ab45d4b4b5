/*
 * Checks the layout, hit testing, pixel masks and animation timing of the prerequisite screens as
 * plain calculations, without a window. Layout is worked out in units of an 800 by 360 surface;
 * deviceBounds and the mask functions turn it into device pixels for a given scale. Pixel buffers
 * are rows of four bytes in the order blue, green, red, alpha. Animation functions take elapsed
 * milliseconds and keep no state, so a frame can be checked at any time on its own.
 */
#include "wv2_window/prereq_geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tesmarind {
namespace {

TEST(SurfaceSize, RoundedFromScale) {
  EXPECT_EQ(surfaceSize(1.0f), (SurfaceSize{800, 360}));
  EXPECT_EQ(surfaceSize(1.25f), (SurfaceSize{1000, 450}));
  EXPECT_EQ(surfaceSize(1.5f), (SurfaceSize{1200, 540}));
  EXPECT_EQ(surfaceSize(1.75f), (SurfaceSize{1400, 630}));
  EXPECT_EQ(surfaceSize(1.00125f), (SurfaceSize{801, 360}));  // 800.5 rounds away from zero
}

TEST(TextLayout, BottomUpFromTheBaseLine) {
  // MissingScreen in English: three body lines, no detail.
  const auto missing = textLayout(3, false, false);
  // Without a detail line the text ends at 340: three lines of 20 start at 280, and the title sits
  // 31 above them.
  EXPECT_FLOAT_EQ(missing.titleTop, 249);
  EXPECT_FLOAT_EQ(missing.bodyTop, 280);  // lines at 280, 300, 320
  // A failure screen: two lines and a detail line below them.
  const auto failed = textLayout(2, true, false);
  // The detail line raises the base from 340 to 319. Two lines of 20 then start at 279, with the
  // title again 31 higher at 248.
  EXPECT_FLOAT_EQ(failed.base, 319);
  EXPECT_FLOAT_EQ(failed.bodyTop, 279);
  EXPECT_FLOAT_EQ(failed.titleTop, 248);
  // InstallingScreen: one line and room for the progress track under the title.
  const auto installing = textLayout(1, false, true);
  // One line above 340 starts at 320. The title is 45 above it instead of 31, and those 14 extra
  // units make room for the track.
  EXPECT_FLOAT_EQ(installing.bodyTop, 320);
  EXPECT_FLOAT_EQ(installing.trackTop, 316);
  EXPECT_FLOAT_EQ(installing.titleTop, 275);
  // Text of size 14 with line height 1.4 is 19.6 high; in a line of 20 the spare 0.4 is split
  // evenly, giving 280.2.
  EXPECT_FLOAT_EQ(centredTextTop(280, 20, 14, 1.4f), 280.2f);
}

TEST(ButtonRow, WidthsFollowTheLabels) {
  const auto row = buttonRow(50, 45);
  // The row is anchored on the right: the secondary button ends at 691 + 85 = 776, 24 short of the
  // surface edge. The primary ends at 681, leaving a gap of 10, and the text stops 22 before the
  // primary, at 561.
  EXPECT_EQ(row.secondary, (RectF{691, 290, 85, 50}));
  EXPECT_EQ(row.primary, (RectF{583, 290, 98, 50}));
  EXPECT_FLOAT_EQ(row.textRight, 561);
  // A longer label pushes the primary button and the text column left.
  const auto wide = buttonRow(50, 145);
  // A label 100 wider moves both values by 100, so the gap of 22 between text and button stays.
  EXPECT_FLOAT_EQ(wide.primary.x, 483);
  EXPECT_FLOAT_EQ(wide.textRight, 461);
}

TEST(HitTest, BoundariesAreLeftTopInclusive) {
  const std::optional<RectF> primary = RectF{583, 290, 98, 50};
  const std::optional<RectF> secondary = RectF{691, 290, 85, 50};
  struct Case {
    float x, y;
    Target expected;
  };
  // Each area includes its left and top edge but not its right and bottom edge. Minimise covers x
  // from 730 up to but not including 756, and Close starts at 762, so 759 falls between them and
  // hits nothing.
  const Case cases[] = {
      {730, 10, Target::Minimise},   {755.99f, 35.99f, Target::Minimise},
      {756, 20, Target::None},       {729.9f, 20, Target::None},
      {740, 36, Target::None},       {740, 9.9f, Target::None},
      {762, 10, Target::Close},      {787.9f, 35.9f, Target::Close},
      {788, 20, Target::None},       {759, 20, Target::None},
      {583, 290, Target::Primary},   {680.9f, 339.9f, Target::Primary},
      {681, 300, Target::None},      {583, 340, Target::None},
      {691, 290, Target::Secondary}, {775.9f, 339.9f, Target::Secondary},
      {776, 300, Target::None},      {400, 150, Target::None},
  };
  for (const auto& c : cases) EXPECT_EQ(hitTest(c.x, c.y, primary, secondary), c.expected) << c.x << "," << c.y;
  // InstallingScreen stores no buttons.
  EXPECT_EQ(hitTest(600, 300, std::nullopt, std::nullopt), Target::None);
  // The title bar buttons answer even when the screen has no button row.
  EXPECT_EQ(hitTest(770, 20, std::nullopt, std::nullopt), Target::Close);
}

TEST(FocusOrder, TabAndShiftTab) {
  EXPECT_EQ(nextFocus(Target::None, false), Target::Primary);
  EXPECT_EQ(nextFocus(Target::None, true), Target::Secondary);
  EXPECT_EQ(nextFocus(Target::Primary, false), Target::Secondary);
  // Going backwards stops at the primary button instead of wrapping, whereas Tab from the
  // secondary button goes round to the primary.
  EXPECT_EQ(nextFocus(Target::Primary, true), Target::Primary);
  EXPECT_EQ(nextFocus(Target::Secondary, false), Target::Primary);
  EXPECT_EQ(nextFocus(Target::Secondary, true), Target::Primary);
}

TEST(Fade, TableAndInterpolation) {
  EXPECT_DOUBLE_EQ(fadeFactor(0), 0);
  EXPECT_DOUBLE_EQ(fadeFactor(196), 0);
  EXPECT_DOUBLE_EQ(fadeFactor(244), 0.5);
  EXPECT_DOUBLE_EQ(fadeFactor(292), 1);
  EXPECT_DOUBLE_EQ(fadeFactor(292.01), 1);
  // The curve is not a straight ramp from 196 to 292. A ramp would give 3 / 96 = 0.031 here, but
  // the fade starts more gently with 0.0055; near the end, at 283, it is ahead of the ramp with
  // 0.973 against 0.906.
  EXPECT_NEAR(fadeFactor(199), 0.0055, 1e-12);
  EXPECT_NEAR(fadeFactor(247), 0.5465, 1e-12);
  EXPECT_NEAR(fadeFactor(283), 0.973, 1e-12);
}

std::vector<std::uint8_t> filled(int w, int h, std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t a) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
  for (std::size_t i = 0; i < px.size(); i += 4) px[i] = b, px[i + 1] = g, px[i + 2] = r, px[i + 3] = a;
  return px;
}

// Points at the blue byte of pixel x, y, so index 3 is its alpha. There is no range check; x and y
// must lie on the surface.
const std::uint8_t* at(const std::vector<std::uint8_t>& px, int w, int x, int y) {
  return px.data() + (static_cast<std::size_t>(y) * w + x) * 4;
}

TEST(Fade, RowsDarkenPerDeviceRowAndBecomeOpaque) {
  for (float scale : {1.0f, 1.75f}) {
    const auto size = surfaceSize(scale);
    // Alpha starts at 0, so finding 255 later proves that the fade itself makes the rows opaque.
    auto px = filled(size.width, size.height, 200, 100, 50, 0);
    applyFade(px, size.width, size.height, scale);
    for (int r = 0; r < size.height; ++r) {
      // A row takes the fade at its centre, converted back to layout units. At 1.75, row 342 is at
      // 195.7 and stays unchanged, while row 343 is at 196.3 and is the first inside the fade.
      const double m = fadeFactor((r + 0.5) / scale);
      const auto* p = at(px, size.width, size.width / 2, r);
      ASSERT_EQ(p[0], std::lround(200 * (1 - m))) << r;
      ASSERT_EQ(p[2], std::lround(50 * (1 - m))) << r;
      ASSERT_EQ(p[3], 255) << r;
    }
    // Everything from y = 292 down is black.
    const int firstBlack = static_cast<int>(std::ceil(292 * scale - 0.5));
    // The first black row is the first whose centre reaches 292: row 292 at scale 1, and at 1.75
    // ceil(511 - 0.5) = 511.
    EXPECT_EQ(at(px, size.width, 3, firstBlack)[0], 0);
    EXPECT_EQ(at(px, size.width, 3, size.height - 1)[1], 0);
    EXPECT_EQ(at(px, size.width, 3, static_cast<int>(196 * scale) - 1)[0], 200);
  }
}

TEST(Corners, CoverageAtTheArc) {
  // The point (3, 4) is 5 from the arc's centre. Coverage goes from 0 to 1 while the radius grows
  // from half a pixel below that distance to half a pixel above it.
  EXPECT_DOUBLE_EQ(cornerCoverage(3, 4, 5), 0.5);  // centre on the arc: half covered
  EXPECT_DOUBLE_EQ(cornerCoverage(3, 4, 5.5), 1);
  EXPECT_DOUBLE_EQ(cornerCoverage(3, 4, 4.5), 0);
  EXPECT_DOUBLE_EQ(cornerCoverage(0.5, 0.5, 15), 1);
}

TEST(Corners, MaskMakesOutsideTransparentAndLeavesTheRest) {
  for (float scale : {1.0f, 1.25f, 1.75f}) {
    const auto size = surfaceSize(scale);
    const int w = size.width, h = size.height;
    // With all four bytes at 255, colour and alpha must come out equal, because the mask scales
    // them together; the checks below read alpha in some corners and red in another.
    auto px = filled(w, h, 255, 255, 255, 255);
    applyCornerMask(px, w, h, scale);
    const double rho = 15.0 * scale;
    for (auto [x, y] : {std::pair{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}}) {
      EXPECT_EQ(at(px, w, x, y)[3], 0) << scale;
      EXPECT_EQ(at(px, w, x, y)[0], 0) << scale;
    }
    // Along the diagonal each corner pixel gets exactly its coverage, mirrored in all four corners.
    for (int i = 0; i < static_cast<int>(std::ceil(rho)); ++i) {
      // Offset of the pixel's centre from the arc's centre, the same in x and y on the diagonal.
      // At scale 1, pixel 3 is 16.3 away, beyond the radius of 15, and ends transparent; pixel 5
      // is 13.4 away and stays whole.
      const double d = i + 0.5 - rho;
      const auto expected = std::lround(255 * cornerCoverage(d, d, rho));
      ASSERT_EQ(at(px, w, i, i)[3], expected) << scale << " " << i;
      ASSERT_EQ(at(px, w, w - 1 - i, h - 1 - i)[3], expected) << scale << " " << i;
      ASSERT_EQ(at(px, w, w - 1 - i, i)[2], expected) << scale << " " << i;
    }
    // Next to the corners and in the middle nothing changes.
    EXPECT_EQ(at(px, w, static_cast<int>(std::ceil(rho)), 0)[3], 255);
    // The corner square is ceil(rho) pixels wide, 19 at scale 1.25, so this is the first pixel
    // past it.
    EXPECT_EQ(at(px, w, 0, static_cast<int>(std::ceil(rho)))[3], 255);
    EXPECT_EQ(at(px, w, w / 2, h / 2)[3], 255);
  }
}

TEST(Corners, MaskInPiecesEqualsTheWholeMask) {
  // Masking a surface piece by piece (as a tick does with the part it
  // redrew) gives the whole mask, however the pieces cut the corners.
  for (float scale : {1.0f, 1.25f, 1.75f}) {
    const auto size = surfaceSize(scale);
    const int w = size.width, h = size.height;
    auto whole = filled(w, h, 200, 100, 50, 255);
    applyCornerMask(whole, w, h, scale);
    auto pieces = filled(w, h, 200, 100, 50, 255);
    const int cutX = 7, cutY = h - 11;  // through the left and the bottom corners
    // The four parts cover the surface without overlapping. An overlap would scale partly covered
    // corner pixels twice and make them too dark.
    for (const DeviceRect& r : {DeviceRect{0, 0, cutX, cutY}, DeviceRect{cutX, 0, w, cutY},
                                DeviceRect{0, cutY, cutX, h}, DeviceRect{cutX, cutY, w, h}})
      applyCornerMask(pieces, w, h, scale, r);
    EXPECT_EQ(pieces, whole) << scale;
    // Outside the given part nothing is touched.
    auto untouched = filled(w, h, 200, 100, 50, 255);
    // An inset of 40 is more than the largest radius here, 15 * 1.75 = 26.25, so the part holds no
    // corner pixel and the mask must change nothing.
    applyCornerMask(untouched, w, h, scale, DeviceRect{40, 40, w - 40, h - 40});
    EXPECT_EQ(untouched, filled(w, h, 200, 100, 50, 255)) << scale;
  }
}

TEST(DeviceBounds, RoundOutwardWithAMarginAndStayOnTheSurface) {
  // The progress track (24, 310, 752, 6) at 175 %: 42..1358 x 542.5..553.
  EXPECT_EQ(deviceBounds(progressTrackBox(316), 1.75f, 1400, 630), (DeviceRect{41, 541, 1359, 554}));
  EXPECT_EQ(deviceBounds(loaderSquaresBox(275), 1.0f, 800, 360), (DeviceRect{23, 284, 49, 293}));
  // The box spans -5 to 15 and 350 to 370. The margin of one pixel makes that -6 to 16 and 349 to
  // 371, and clipping to the surface gives 0 to 16 and 349 to 360.
  EXPECT_EQ(deviceBounds(RectF{-5, 350, 20, 20}, 1.0f, 800, 360), (DeviceRect{0, 349, 16, 360}));
  EXPECT_TRUE(deviceBounds(RectF{900, 10, 20, 20}, 1.0f, 800, 360).empty());
  EXPECT_EQ(unite(DeviceRect{10, 20, 30, 40}, DeviceRect{5, 25, 12, 50}), (DeviceRect{5, 20, 30, 50}));
  // An empty rectangle adds nothing on either side. Taken as a point at 0, 0 it would stretch the
  // result to the surface's corner.
  EXPECT_EQ(unite(DeviceRect{}, DeviceRect{1, 2, 3, 4}), (DeviceRect{1, 2, 3, 4}));
  EXPECT_EQ(unite(DeviceRect{1, 2, 3, 4}, DeviceRect{}), (DeviceRect{1, 2, 3, 4}));
}

TEST(AnimationBand, HoldsEveryMovingPartAndStaysClearOfTheCorners) {
  const TextLayout layout = textLayout(1, false, true);
  const float clockTop = centredTextTop(layout.bodyTop, 20, 14, 1.5f);
  const RectF band = animationBand(layout.titleTop, layout.trackTop, clockTop);
  const auto holds = [&](const RectF& r) {
    return r.x >= band.x && r.y >= band.y && r.x + r.w <= band.x + band.w && r.y + r.h <= band.y + band.h;
  };
  EXPECT_TRUE(holds(loaderSquaresBox(layout.titleTop)));
  EXPECT_TRUE(holds(progressTrackBox(layout.trackTop)));
  // The clock grows wider as time passes, so the band has to hold it at widths well beyond the
  // usual.
  for (float width : {0.0f, 60.0f, 300.0f, 748.0f}) EXPECT_TRUE(holds(clockBox(width, clockTop))) << width;
  // Its device pixels never reach a rounded corner, so they stay opaque.
  for (float scale : {1.0f, 1.25f, 1.5f, 1.75f, 2.0f, 2.5f}) {
    const SurfaceSize size = surfaceSize(scale);
    const int n = static_cast<int>(std::ceil(15 * scale));
    const DeviceRect d = deviceBounds(band, scale, size.width, size.height);
    // Staying out of the corner columns on both sides is enough, whatever rows the band covers. At
    // 1.75 the corners take 27 columns.
    EXPECT_TRUE(d.left >= n && d.right <= size.width - n) << scale;
    EXPECT_TRUE(wholeSurface(size.width, size.height).holds(d));
    EXPECT_FALSE(d.empty());
  }
}

TEST(Loader, SquaresTakeTurns) {
  struct Case {
    std::uint64_t ms;
    bool lit0, lit1, lit2;
  };
  // Each square is lit for 306 ms of every 900, a third of a period after the
  // one before it, so neighbours overlap by 6 ms.
  const Case cases[] = {
      {0, true, false, true},   {5, true, false, true},    {6, true, false, false},   {299, true, false, false},
      {300, true, true, false}, {305, true, true, false},  {306, false, true, false}, {600, false, true, true},
      {605, false, true, true}, {606, false, false, true}, {899, false, false, true}, {900, true, false, true},
  };

  // Square 2 starts 600 ms into the period, so at 5 ms it is 305 ms into its turn and still lit;
  // at 6 ms it has reached 306 and is dark.
  for (const auto& c : cases) {
    EXPECT_EQ(loaderSquareLit(0, c.ms), c.lit0) << c.ms;
    EXPECT_EQ(loaderSquareLit(1, c.ms), c.lit1) << c.ms;
    EXPECT_EQ(loaderSquareLit(2, c.ms), c.lit2) << c.ms;
  }
}

TEST(Sweep, EasedFromOutsideLeftToOutsideRight) {
  EXPECT_NEAR(easeInOut(0), 0, 1e-6);
  EXPECT_NEAR(easeInOut(0.5), 0.5, 1e-6);
  EXPECT_NEAR(easeInOut(1), 1, 1e-6);
  EXPECT_LT(easeInOut(0.1), 0.1);  // slow start
  EXPECT_GT(easeInOut(0.9), 0.9);  // slow end
  EXPECT_NEAR(sweepBarLeft(0), -201.6, 1e-3);
  // Half the period of 1400 ms gives the midpoint of the path: (-201.6 + 791.04) / 2 = 294.72.
  EXPECT_NEAR(sweepBarLeft(700), 294.72, 1e-3);
  EXPECT_NEAR(sweepBarLeft(1399), 791.04, 0.01);
  // At exactly 1400 ms the next sweep begins, so the bar jumps back to its start.
  EXPECT_NEAR(sweepBarLeft(1400), -201.6, 1e-3);
  double last = -1000;
  // Stays below 1400 ms, since the jump back at the period's end would break the rule that the bar
  // never moves left.
  for (std::uint64_t ms = 0; ms < 1400; ms += 33) {
    const double x = sweepBarLeft(ms);
    EXPECT_GE(x, last);
    last = x;
  }
}

}  // namespace
}  // namespace tesmarind
