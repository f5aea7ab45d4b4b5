// The window at the system DPI Wine was started with (LogPixels). Run by
// tests/fixtures/bootstrapper/system_dpi.sh, which sets the DPI and restarts
// the wineserver; disabled in the ordinary run, where the DPI is 96.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/host_side_win.hpp"
#include "support/png_writer_win.hpp"
#include "support/prereq_assets_win.hpp"
#include "wv2_window/prereq_window_win.hpp"

namespace tesmarind {
namespace {

TEST(PrereqSystemDpi, DISABLED_SurfaceAndPositionFollowTheSystemDpi) {
  const char* expected = std::getenv("TESMARIND_EXPECT_DPI");
  ASSERT_NE(expected, nullptr);
  const int dpi = std::atoi(expected);
  ASSERT_EQ(GetDpiForSystem(), static_cast<UINT>(dpi));
  PrereqWindow w(UiLanguage::English, test::prereqAssets().view());
  PostQuitMessage(0);
  ASSERT_EQ(w.showScreen(MissingScreen{}), ScreenChoice::Dismissed);
  const SurfaceSize size = surfaceSize(static_cast<float>(dpi) / 96.0f);
  EXPECT_EQ(w.surface().width(), size.width);
  EXPECT_EQ(w.surface().height(), size.height);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  RECT r{};
  GetWindowRect(w.handle(), &r);
  EXPECT_EQ(r.right - r.left, size.width);
  EXPECT_EQ(r.left, work.left + (work.right - work.left - size.width) / 2);
  EXPECT_EQ(r.top, work.top + (work.bottom - work.top - size.height) / 2);
  const auto& s = w.surface();
  EXPECT_TRUE(test::savePremultipliedPng(
      s.pixels(), s.width(), s.height(),
      test::windowsPath(test::artifactsDir("prereq") + "/system-dpi-" + std::to_string(dpi) + "-missing.png")));
  test::runOnHost("import -window root '" + test::artifactsDir("prereq") + "/screen-system-dpi-" + std::to_string(dpi) +
                  ".png'");
}

}  // namespace
}  // namespace tesmarind
