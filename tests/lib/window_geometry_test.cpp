/*
 * Checks that an 800 x 360 window is scaled by the DPI and centred in the work area.
 */
#include "lib/window_geometry.hpp"

#include <gtest/gtest.h>

namespace tesmarind {
namespace {

TEST(WindowGeometry, SizeFollowsTheScaleAndTheWindowIsCentred) {
  struct Case {
    unsigned dpi;
    PixelRect workArea;
    PixelRect expected;
  };
  // At 144 DPI the size is 1200 x 540, so x is (1600 - 1200) / 2 = 200 and y is (860 - 540) / 2 =
  // 160.
  const Case cases[] = {
      {96, {0, 0, 1600, 860}, {400, 250, 800, 360}},
      {144, {0, 0, 1600, 860}, {200, 160, 1200, 540}},        // 150 %
      {168, {0, 0, 1600, 860}, {100, 115, 1400, 630}},        // 175 %
      {120, {1920, 40, 1920, 1040}, {2380, 335, 1000, 450}},  // 125 %, a monitor to the right
      {0, {0, 0, 800, 360}, {0, 0, 800, 360}},                // an unknown DPI counts as 100 %
  };
  for (const Case& c : cases) EXPECT_EQ(centredWindow(c.workArea, c.dpi), c.expected) << c.dpi;
}

}  // namespace
}  // namespace tesmarind
