/*
 * Checks the two things needed to open the page in a browser's app window: where the window goes
 * on the screen, and the command line that opens it there with a profile folder of its own.
 */
#include "lib/app_window_launch.hpp"

#include <gtest/gtest.h>

namespace tesmarind {
namespace {

TEST(AppWindowLaunch, CentresTheWindowInLogicalPixels) {
  struct Case {
    int left, top, width, height;
    double scale;
    WindowPlacement expected;
  };
  // The screen area comes in device pixels and is divided by the scale before centring: 2880/1.5 =
  // 1920 and (1920-800)/2 = 560. An offset screen adds its own origin: 1920 + (1280-800)/2 = 2160.
  // On a small screen the result goes negative, (640-800)/2 = -80, and is not clamped.
  const Case cases[] = {
      {0, 0, 1920, 1040, 1.0, {560, 340, 800, 360}},
      {0, 0, 2880, 1560, 1.5, {560, 340, 800, 360}},  // 150 %: 1200x540 device pixels
      {1920, 0, 1280, 680, 1.0, {2160, 160, 800, 360}},
      {0, 0, 640, 300, 1.0, {-80, -30, 800, 360}},    // a screen smaller than the window
  };
  for (const Case& c : cases) {
    WindowPlacement p = centredPlacement(c.left, c.top, c.width, c.height, c.scale);
    EXPECT_EQ(p.x, c.expected.x);
    EXPECT_EQ(p.y, c.expected.y);
    EXPECT_EQ(p.width, 800);
    EXPECT_EQ(p.height, 360);
  }
}

TEST(AppWindowLaunch, CommandLineOpensAnAppWindowWithTheOwnProfile) {
  // The user name holds a space and a letter outside ASCII. The letter must come through
  // unchanged, and the space forces quotes around the whole switch in the command line below.
  const std::string profile = appWindowProfileFolder("C:\\Users\\Ana María\\AppData\\Local");
  EXPECT_EQ(profile, "C:\\Users\\Ana María\\AppData\\Local\\com.dunmarrow.tesmarindsetup");
  EXPECT_EQ(appWindowCommandLine("C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe",
                                 "http://127.0.0.1:50123/__tesmarind/launch?key=ab", profile, {560, 340, 800, 360}),
            "\"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe\" "
            "--app=http://127.0.0.1:50123/__tesmarind/launch?key=ab "
            "\"--user-data-dir=C:\\Users\\Ana María\\AppData\\Local\\com.dunmarrow.tesmarindsetup\" "
            "--window-size=800,360 --window-position=560,340 --no-first-run --no-default-browser-check "
            "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
            "--autoplay-policy=no-user-gesture-required");
}

}  // namespace
}  // namespace tesmarind
