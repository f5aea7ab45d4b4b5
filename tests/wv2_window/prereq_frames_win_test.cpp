// Ticks of the animated screen redraw only the moving parts over the
// painter's previous frame and hand only the animated band to a small
// overlay window over it. Both shortcuts must be invisible: the surface
// equals a full redraw byte for byte, the changed part holds every pixel that
// changed, and the screen shows what a full redraw would, overlay and window
// together, also after minimising, restoring and moving.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "support/prereq_assets_win.hpp"
#include "support/screen_readback_win.hpp"
#include "wv2_window/prereq_painter_win.hpp"
#include "wv2_window/prereq_window_win.hpp"

namespace tesmarind {
namespace {

using namespace std::chrono_literals;

std::vector<std::uint8_t> copyOf(const LayeredSurface& s) { return {s.pixels().begin(), s.pixels().end()}; }

bool inside(const DeviceRect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// The first pixel where two pictures of `width` pixels a row differ, as "x,y".
std::string firstDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int width) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i]) {
      const std::size_t pixel = i / 4;
      return std::to_string(pixel % static_cast<std::size_t>(width)) + "," +
             std::to_string(pixel / static_cast<std::size_t>(width));
    }
  return a.size() == b.size() ? "" : "sizes differ";
}

struct Tick {
  std::uint64_t ms;
  bool reducedMotion = false;
  Target hover = Target::None;
};

// Ticks about a timer period and a half apart through a whole sweep and the squares'
// turns, then across a second, a minute and ten minutes (the clock grows
// wider), a hover that changes the still layer, and reduced motion on and off.
std::vector<Tick> ticks() {
  std::vector<Tick> t;
  for (std::uint64_t ms = 0; ms < 1450; ms += 47) t.push_back({ms});
  for (std::uint64_t ms : {9'990u, 10'020u, 59'990u, 60'010u, 599'980u, 600'000u, 600'033u}) t.push_back({ms});
  t.push_back({600'066, false, Target::Minimise});
  t.push_back({600'099, false, Target::Minimise});
  t.push_back({600'132, false, Target::None});
  t.push_back({600'165, true});
  t.push_back({601'000, true});
  t.push_back({601'033, true});
  t.push_back({601'066, false});
  t.push_back({601'099, false});
  return t;
}

TEST(PrereqFrames, TicksOverThePreviousFrameEqualAFullRedraw) {
  ASSERT_TRUE(test::prereqAssets().complete());
  const auto ticking = PrereqPainter::create(test::prereqAssets().view());
  const auto full = PrereqPainter::create(test::prereqAssets().view());
  ASSERT_TRUE(ticking && full);
  const struct {
    float scale;
    UiLanguage lang;
  } cases[] = {{1.0f, UiLanguage::English}, {1.25f, UiLanguage::Spanish}, {1.75f, UiLanguage::English}};
  for (const auto& [scale, lang] : cases) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    LayeredSurface incremental, whole;
    PrereqState state;
    const auto start = PrereqState::Clock::now();
    state.setScreen(InstallingScreen{}, start);
    std::vector<std::uint8_t> previous;
    std::size_t partial = 0;
    for (const Tick& tick : ticks()) {
      SCOPED_TRACE("at " + std::to_string(tick.ms) + " ms");
      state.timerTick(start + std::chrono::milliseconds(tick.ms));
      state.mouseMove(tick.hover);
      const auto a = ticking->paint(incremental, state, lang, tick.reducedMotion, scale);
      full->dropCaches();
      const auto b = full->paint(whole, state, lang, tick.reducedMotion, scale);
      ASSERT_TRUE(a && b);
      const int width = whole.width(), height = whole.height();
      ASSERT_EQ(b->changed, wholeSurface(width, height));
      const auto expected = copyOf(whole);
      ASSERT_EQ(firstDifference(copyOf(incremental), expected, width), "");
      // Everything that differs from the previous frame lies in the changed part.
      if (!previous.empty()) {
        for (int y = 0; y < height; ++y)
          for (int x = 0; x < width; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 4;
            if (std::memcmp(&previous[i], &expected[i], 4) != 0 && !inside(a->changed, x, y))
              FAIL() << "pixel " << x << "," << y << " changed outside the changed part";
          }
      }
      // The band the overlay shows is fixed, opaque and holds every tick's change.
      ASSERT_FALSE(a->band.empty());
      EXPECT_EQ(a->band, b->band);
      if (!a->changed.empty() && a->changed != wholeSurface(width, height)) {
        ++partial;
        EXPECT_TRUE(a->band.holds(a->changed));
      }
      previous = expected;
    }
    // Most ticks took the short way (the rest: the first frame and the hover).
    EXPECT_GT(partial, ticks().size() * 3 / 4);
  }
}

void pumpFor(std::chrono::milliseconds span) {
  const auto until = std::chrono::steady_clock::now() + span;
  MSG msg;
  while (std::chrono::steady_clock::now() < until) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(5);
  }
}

// The screen shows `expected` (a picture of the window's size) over the
// window, the band included.
void expectScreenShows(HWND hwnd, const std::vector<std::uint8_t>& expected, int width, int height,
                       const DeviceRect& band) {
  const auto c = test::compareScreen(hwnd, expected, width, height, band);
  EXPECT_EQ(c.firstDifference, "") << c.differing << " pixels differ, within " << c.differences.left << ","
                                   << c.differences.top << " to " << c.differences.right << "," << c.differences.bottom;
  EXPECT_GT(c.compared, c.visible * 9 / 10);
  EXPECT_GT(c.comparedInBand, 0);
}

// The overlay sits over its band of the window, and the band is opaque.
void expectOverlayOverBand(const PrereqWindow& w) {
  const LayeredOverlay& o = w.overlay();
  ASSERT_TRUE(o.showing());
  const DeviceRect band = o.band();
  ASSERT_FALSE(band.empty());
  RECT main, over;
  GetWindowRect(w.handle(), &main);
  GetWindowRect(o.handle(), &over);
  EXPECT_EQ(over.left - main.left, band.left);
  EXPECT_EQ(over.top - main.top, band.top);
  EXPECT_EQ(over.right - over.left, band.right - band.left);
  EXPECT_EQ(over.bottom - over.top, band.bottom - band.top);
  const auto& s = w.surface();
  EXPECT_EQ(opaqueOrEmpty(s.pixels(), s.width(), band), band);
}

void changeDpi(PrereqWindow& w, int dpi, int left, int top) {
  const SurfaceSize size = surfaceSize(static_cast<float>(dpi) / 96.0f);
  RECT r{left, top, left + size.width, top + size.height};
  SendMessageW(w.handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&r));
}

TEST(PrereqFrames, TheScreenShowsTicksAsAFullRedrawWould) {
  ASSERT_TRUE(test::prereqAssets().complete());
  PrereqWindow w(UiLanguage::English, test::prereqAssets().view());
  PostQuitMessage(0);  // show without waiting for an answer
  ASSERT_EQ(w.showScreen(InstallingScreen{}), ScreenChoice::Dismissed);
  const auto reference = PrereqPainter::create(test::prereqAssets().view());
  ASSERT_TRUE(reference);
  for (int dpi : {96, 120, 168}) {
    SCOPED_TRACE("dpi " + std::to_string(dpi));
    changeDpi(w, dpi, 10, 20);
    // Rounds of ticks, the last with reduced motion (only the clock moves).
    for (int round = 0; round < 3; ++round) {
      w.setReducedMotion(round == 2);
      const auto before = w.state().elapsedMs();
      pumpFor(std::chrono::milliseconds(170 + 70 * round));
      ASSERT_GT(w.state().elapsedMs(), before);  // the timer ran
      expectOverlayOverBand(w);
      // No tick runs between the last hand-over and the read-back.
      LayeredSurface full;
      reference->dropCaches();  // a new surface may lie where the last one was
      ASSERT_TRUE(reference->paint(full, w.state(), UiLanguage::English, w.reducedMotion(), w.scale()));
      ASSERT_EQ(full.width(), w.surface().width());
      expectScreenShows(w.handle(), copyOf(full), full.width(), full.height(), w.overlay().band());
    }
  }
  w.destroyWindow();
}

TEST(PrereqFrames, TheScreenKeepsTheWholePictureAfterMinimiseAndRestore) {
  ASSERT_TRUE(test::prereqAssets().complete());
  PrereqWindow w(UiLanguage::English, test::prereqAssets().view());
  PostQuitMessage(0);  // show without waiting for an answer
  ASSERT_EQ(w.showScreen(InstallingScreen{}), ScreenChoice::Dismissed);
  pumpFor(300ms);
  expectOverlayOverBand(w);
  ShowWindow(w.handle(), SW_MINIMIZE);
  pumpFor(300ms);
  EXPECT_FALSE(w.overlay().showing());  // it goes away with the window
  ShowWindow(w.handle(), SW_RESTORE);
  pumpFor(400ms);  // ticks after the restore hand over only the band
  {
    SCOPED_TRACE("after the restore");
    expectOverlayOverBand(w);
  }

  // No tick runs between the last hand-over and these reads: wherever the
  // surface is opaque the screen shows its colours, the moving parts included.
  const auto& s = w.surface();
  expectScreenShows(w.handle(), copyOf(s), s.width(), s.height(), w.overlay().band());
  w.destroyWindow();
}

}  // namespace
}  // namespace tesmarind
