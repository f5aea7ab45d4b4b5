// The prerequisite window driven as a person would, through the X server with
// xdotool (under Xvfb, keys reach a Wine window only while the pointer is over
// it). The main thread waits in the window's modal loop while a driver thread
// moves the pointer, clicks and types. Every wait is bounded.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/host_side_win.hpp"
#include "support/prereq_assets_win.hpp"
#include "support/screen_readback_win.hpp"
#include "wv2_window/prereq_window_win.hpp"

namespace tesmarind {
namespace {

using namespace std::chrono_literals;

// Screen coordinates of a logical point of the window, for xdotool.
struct Placement {
  RECT rect;
  float scale;
  std::string at(float lx, float ly) const {
    return std::to_string(rect.left + static_cast<int>(lx * scale)) + " " +
           std::to_string(rect.top + static_cast<int>(ly * scale));
  }
};

bool xdo(const std::string& args) { return test::runOnHost("xdotool " + args, 10s) == 0; }

// Runs `steps` on a driver thread while the main thread calls `wait`. If the
// wait has not ended 20 s after the steps, the thread's loop is ended and the
// test fails, so a broken window cannot hang the run.
template <class Wait>
auto driveWhile(std::function<void()> steps, Wait wait) {
  std::atomic<bool> finished{false};
  std::atomic<bool> timedOut{false};
  const DWORD mainThread = GetCurrentThreadId();
  std::thread driver([&] {
    steps();
    for (int i = 0; i < 400 && !finished; ++i) std::this_thread::sleep_for(50ms);
    if (!finished) {
      timedOut = true;
      PostThreadMessageW(mainThread, WM_QUIT, 0, 0);
    }
  });
  auto result = wait();
  finished = true;
  driver.join();
  EXPECT_FALSE(timedOut) << "the window did not answer in time";
  return result;
}

class PrereqInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::prereqAssets().complete());
    window = std::make_unique<PrereqWindow>(UiLanguage::English, test::prereqAssets().view());
    // Create and show it once; the modal loop ends at once on the queued quit.
    PostQuitMessage(0);
    ASSERT_EQ(window->showScreen(MissingScreen{}), ScreenChoice::Dismissed);
    place.scale = window->scale();
    GetWindowRect(window->handle(), &place.rect);
    primary = *window->state().primaryRect();
    secondary = *window->state().secondaryRect();
  }
  ScreenChoice showWhile(Screen screen, std::function<void()> steps) {
    return driveWhile(std::move(steps), [&] { return window->showScreen(screen); });
  }
  // As the attempt loop does while InstallingScreen shows.
  int dispatchUntilBootstrapperDone() {
    MSG msg;
    while (!window->bootstrapperDone() && GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    return 0;
  }
  std::string primaryCentre() const { return place.at(primary.x + primary.w / 2, primary.y + primary.h / 2); }
  std::string emptySpot() const { return place.at(400, 120); }

  std::unique_ptr<PrereqWindow> window;
  Placement place{};
  RectF primary, secondary;
};

TEST_F(PrereqInputTest, ClickingTheButtons) {
  EXPECT_EQ(showWhile(MissingScreen{}, [&] { xdo("mousemove " + primaryCentre() + " click 1"); }),
            ScreenChoice::Accepted);
  EXPECT_EQ(showWhile(MissingScreen{},
                      [&] { xdo("mousemove " + place.at(secondary.x + 10, secondary.y + 25) + " click 1"); }),
            ScreenChoice::Dismissed);
  EXPECT_EQ(showWhile(MissingScreen{}, [&] { xdo("mousemove " + place.at(775, 23) + " click 1"); }),
            ScreenChoice::Dismissed);
}

TEST_F(PrereqInputTest, PressMoveOffAndReleaseDoesNothing) {
  // Had the release elsewhere counted, the screen would have been accepted
  // before the Escape that dismisses it.
  EXPECT_EQ(showWhile(MissingScreen{},
                      [&] {
                        xdo("mousemove " + primaryCentre() + " mousedown 1");
                        xdo("mousemove " + place.at(300, 330) + " sleep 0.1 mousemove " + emptySpot() +
                            " sleep 0.1 mouseup 1");
                        std::this_thread::sleep_for(300ms);
                        xdo("mousemove " + emptySpot() + " key Escape");
                      }),
            ScreenChoice::Dismissed);
  EXPECT_EQ(window->state().pressed(), Target::None);
}

TEST_F(PrereqInputTest, Keyboard) {
  struct Case {
    const char* keys;
    ScreenChoice expected;
  };
  const Case cases[] = {
      {"Return", ScreenChoice::Accepted},
      {"space", ScreenChoice::Accepted},
      {"Escape", ScreenChoice::Dismissed},
      {"Tab Return", ScreenChoice::Accepted},
      {"Tab Tab Return", ScreenChoice::Dismissed},
      {"shift+Tab space", ScreenChoice::Dismissed},
      {"Tab Tab Tab space", ScreenChoice::Accepted},
      {"alt+F4", ScreenChoice::Dismissed},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        showWhile(NotRunScreen{}, [&] { xdo("mousemove " + emptySpot() + " sleep 0.1 key --delay 60 " + c.keys); }),
        c.expected)
        << c.keys;
  }
}

TEST_F(PrereqInputTest, HoverLightsThePrimaryButton) {
  const std::string shot = test::artifactsDir("prereq") + "/screen-missing-hover-primary.png";
  EXPECT_EQ(showWhile(MissingScreen{},
                      [&] {
                        xdo("mousemove " + primaryCentre());
                        std::this_thread::sleep_for(300ms);
                        test::runOnHost("import -window root '" + shot + "'", 20s);
                        PostMessageW(window->handle(), WM_CLOSE, 0, 0);
                      }),
            ScreenChoice::Dismissed);
  EXPECT_EQ(window->state().hover(), Target::Primary);
  const auto& s = window->surface();
  const int x = static_cast<int>((primary.x + 4) * place.scale), y = static_cast<int>(296 * place.scale);
  const std::uint8_t* p = s.pixels().data() + (static_cast<std::size_t>(y) * s.width() + x) * 4;
  EXPECT_EQ(p[2], 0xD9);  // the lit face 0xD943CF
  EXPECT_EQ(p[1], 0x43);
  EXPECT_EQ(p[0], 0xCF);
}

TEST_F(PrereqInputTest, InstallingIgnoresEverythingButMinimise) {
  window->setScreen(InstallingScreen{});
  HWND hwnd = window->handle();
  std::atomic<bool> minimised{false};
  const std::string shot = test::artifactsDir("prereq") + "/screen-installing-close-hover.png";
  driveWhile(
      [&] {
        xdo("mousemove " + place.at(775, 23) + " click 1");
        xdo("mousemove " + emptySpot() + " sleep 0.1 key --delay 60 Escape Return space alt+F4");
        PostMessageW(hwnd, WM_CLOSE, 0, 0);
        xdo("mousemove " + place.at(775, 23));
        std::this_thread::sleep_for(200ms);
        test::runOnHost("import -window root '" + shot + "'", 20s);
        xdo("mousemove " + place.at(743, 23) + " click 1");
        for (int i = 0; i < 40 && !minimised; ++i) {
          minimised = IsIconic(hwnd) != 0;
          std::this_thread::sleep_for(50ms);
        }
        PostMessageW(hwnd, bootstrapperDoneMessage, 0, 0);
      },
      [&] { return dispatchUntilBootstrapperDone(); });
  EXPECT_EQ(window->state().choice(), Choice::Pending);
  EXPECT_TRUE(window->exists());
  EXPECT_TRUE(minimised);
}

TEST_F(PrereqInputTest, DraggingByTheAnimatedBandMovesTheWindowAndItsOverlay) {
  window->setScreen(InstallingScreen{});
  HWND hwnd = window->handle();
  // The pointer goes down on the progress track, under the overlay: only if
  // the press falls through to the window (an empty spot, so a caption)
  // does the window move.
  const TextLayout layout = textLayout(1, false, true);
  const float trackY = layout.trackTop - 3;
  RECT before{};
  GetWindowRect(hwnd, &before);
  driveWhile(
      [&] {
        std::this_thread::sleep_for(200ms);  // a few ticks: the overlay shows the band
        xdo("mousemove " + place.at(400, trackY) +
            " sleep 0.2 mousedown 1 sleep 0.2 mousemove_relative 30 20 sleep 0.2 " +
            "mousemove_relative 30 20 sleep 0.2 mouseup 1");
        std::this_thread::sleep_for(300ms);
        PostMessageW(hwnd, bootstrapperDoneMessage, 0, 0);
      },
      [&] { return dispatchUntilBootstrapperDone(); });
  RECT after{};
  GetWindowRect(hwnd, &after);
  EXPECT_EQ(after.left - before.left, 60);
  EXPECT_EQ(after.top - before.top, 40);
  // The overlay came along, and the window kept the keyboard.
  const LayeredOverlay& overlay = window->overlay();
  ASSERT_TRUE(overlay.showing());
  RECT over{};
  GetWindowRect(overlay.handle(), &over);
  EXPECT_EQ(over.left - after.left, overlay.band().left);
  EXPECT_EQ(over.top - after.top, overlay.band().top);
  EXPECT_EQ(GetForegroundWindow(), hwnd);
  EXPECT_EQ(window->state().choice(), Choice::Pending);
  // No tick has run since the last hand-over: the screen shows the picture
  // at the new place, the band included.
  const auto& s = window->surface();
  const auto c =
      test::compareScreen(hwnd, {s.pixels().begin(), s.pixels().end()}, s.width(), s.height(), overlay.band());
  EXPECT_EQ(c.firstDifference, "");
  EXPECT_GT(c.compared, c.visible * 9 / 10);
  EXPECT_GT(c.comparedInBand, 0);
}

}  // namespace
}  // namespace tesmarind
