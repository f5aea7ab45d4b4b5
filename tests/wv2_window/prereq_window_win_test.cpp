// The prerequisite window under Wine: every screen drawn at 100, 125 and
// 175 %, checked on its own surface (Wine shows partial alpha only with a
// compositor) and saved as PNG artefacts under build/artifacts/prereq.
#include "wv2_window/prereq_window_win.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "support/host_side_win.hpp"
#include "support/png_writer_win.hpp"
#include "support/prereq_assets_win.hpp"

namespace tesmarind {
namespace {

// One pixel in the byte order of the surface. The channels are int so that a failed check prints
// numbers and not characters.
struct Bgra {
  int b, g, r, a;
  bool operator==(const Bgra&) const = default;
};
// GoogleTest finds this operator through the type's namespace and uses it to print both pixels
// when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Bgra& p) {
  return os << "B" << p.b << " G" << p.g << " R" << p.r << " A" << p.a;
}

// Takes 0xAARRGGBB but ignores the top byte and always gives alpha 255: 0xFFBF2AB5 becomes blue
// 0xB5, green 0x2A, red 0xBF.
constexpr Bgra opaque(std::uint32_t argb) {
  return {static_cast<int>(argb & 0xFF), static_cast<int>((argb >> 8) & 0xFF), static_cast<int>((argb >> 16) & 0xFF),
          255};
}

// The device pixel under a logical point.
Bgra pixelAt(const PrereqWindow& w, float lx, float ly) {
  const auto& s = w.surface();
  // The product is cut down to a whole pixel: logical y 296 at 175 % is row 518. Nothing checks
  // the range, so callers must pass a point inside the window.
  const int x = static_cast<int>(lx * w.scale());
  const int y = static_cast<int>(ly * w.scale());
  const std::uint8_t* p = s.pixels().data() + (static_cast<std::size_t>(y) * s.width() + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// Creates the window on the first screen without waiting for the user: the
// modal loop ends at once on the queued quit message.
void showWithoutWaiting(PrereqWindow& w, Screen s) {
  PostQuitMessage(0);
  // A failed ASSERT only leaves this helper, and the calling test carries on. That is why a test
  // may still check exists() afterwards.
  ASSERT_EQ(w.showScreen(std::move(s)), ScreenChoice::Dismissed);
  // Handles what creating the window left in the queue, so those messages do not turn up in a
  // later step of the test.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// Imitates the message Windows sends when the DPI changes: the new DPI in both halves of wParam
// and the suggested rectangle in lParam. It is sent, not posted, so the window has handled it on
// return, and the rectangle on this stack frame is still alive while it is read.
void changeDpi(PrereqWindow& w, int dpi) {
  const SurfaceSize size = surfaceSize(static_cast<float>(dpi) / 96.0f);
  RECT r{40, 40, 40 + size.width, 40 + size.height};
  SendMessageW(w.handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&r));
}

// Takes logical coordinates and sends device pixels, so callers can use the same numbers at any
// scale. The real pointer is not moved.
void hoverAt(PrereqWindow& w, float lx, float ly) {
  SendMessageW(w.handle(), WM_MOUSEMOVE, 0,
               MAKELPARAM(static_cast<int>(lx * w.scale()), static_cast<int>(ly * w.scale())));
}

void savePicture(const PrereqWindow& w, const std::string& name) {
  const auto& s = w.surface();
  const std::string path = test::windowsPath(test::artifactsDir("prereq") + "/" + name + ".png");
  EXPECT_TRUE(test::savePremultipliedPng(s.pixels(), s.width(), s.height(), path)) << path;
}

class PrereqWindowTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no window is built from
  // incomplete assets.
  void SetUp() override { ASSERT_TRUE(test::prereqAssets().complete()) << "web/ font or splash missing"; }
};

// The name goes into both the failure trace and the PNG file name, so it must be unique and valid
// in a path.
struct Named {
  const char* name;
  Screen screen;
};

// Built on the first call and shared by reference after that. A screen added here is drawn in both
// languages at all three scales.
const std::vector<Named>& allScreens() {
  static const std::vector<Named> screens = {
      {"missing", MissingScreen{}},
      {"outdated", OutdatedScreen{}},
      {"installing", InstallingScreen{}},
      {"installer-failed", InstallerFailedScreen{1603}},
      {"not-registered", NotRegisteredScreen{}},
      {"not-run", NotRunScreen{}},
      {"still-outdated", StillOutdatedScreen{{91, 0, 864, 59}}},
      {"start-failed", StartFailedScreen{"WebView2: the system cannot find the file specified. (os error 2)"}},
  };
  return screens;
}

// Eight screens, three scales and two languages give 48 pictures. One window per language goes
// through all its scales and screens, so leftovers from the previous picture would show up too.
TEST_F(PrereqWindowTest, EveryScreenAtThreeScalesInBothLanguages) {
  for (UiLanguage lang : {UiLanguage::English, UiLanguage::Spanish}) {
    PrereqWindow w(lang, test::prereqAssets().view());
    showWithoutWaiting(w, MissingScreen{});
    ASSERT_TRUE(w.exists());
    for (int dpi : {96, 120, 168}) {
      changeDpi(w, dpi);
      const SurfaceSize expected = surfaceSize(static_cast<float>(dpi) / 96.0f);
      for (const auto& [name, screen] : allScreens()) {
        SCOPED_TRACE(std::string(name) + " at " + std::to_string(dpi));
        // The checks below read the surface without dispatching any message, so they rely on
        // setScreen having drawn the new picture by the time it returns.
        w.setScreen(screen);
        ASSERT_EQ(w.surface().width(), expected.width);
        ASSERT_EQ(w.surface().height(), expected.height);
        const auto& s = w.surface();
        const auto px = s.pixels();
        const auto alpha = [&](int x, int y) { return px[(static_cast<std::size_t>(y) * s.width() + x) * 4 + 3]; };
        // The corners are cut out, the window is opaque everywhere else.
        EXPECT_EQ(alpha(0, 0), 0);
        EXPECT_EQ(alpha(s.width() - 1, 0), 0);
        EXPECT_EQ(alpha(0, s.height() - 1), 0);
        EXPECT_EQ(alpha(s.width() - 1, s.height() - 1), 0);
        EXPECT_EQ(alpha(s.width() / 2, s.height() / 2), 255);
        EXPECT_EQ(alpha(s.width() / 2, 0), 255);
        // Below 292 the splash has faded to black: the left margin is plain black.
        for (float y = 293; y < 344; y += 1)
          for (float x = 1; x < 22; x += 3) ASSERT_EQ(pixelAt(w, x, y), opaque(0xFF000000)) << x << "," << y;
        // The primary button's face sits where the hit test finds it.
        if (!isInstalling(screen)) {
          // Only screens with a question have button rectangles, so reading them outside this
          // branch would dereference an empty optional.
          const auto primary = *w.state().primaryRect();
          const auto secondary = *w.state().secondaryRect();
          // The hit test and the pixel check use the same logical point, which ties the drawn
          // button to the area that reacts to the mouse.
          EXPECT_EQ(w.state().hitTest(primary.x + 4, 296), Target::Primary);
          EXPECT_EQ(pixelAt(w, primary.x + 4, 296), opaque(0xFFBF2AB5));
          EXPECT_EQ(pixelAt(w, primary.x + 4, 338), opaque(0xFF8A0F82));  // the lower edge
          EXPECT_EQ(pixelAt(w, primary.x - 5, 315), opaque(0xFF000000));  // the gap
          EXPECT_EQ(w.state().hitTest(secondary.x + 6, 315), Target::Secondary);
          EXPECT_EQ(pixelAt(w, secondary.x + 6, 315), opaque(0xFF000000));
          // Button widths depend on the label, but the right edge stays at 776 in both languages,
          // for example 691 + 85.
          EXPECT_NEAR(secondary.x + secondary.w, 776, 0.01);
        } else {
          EXPECT_FALSE(w.state().primaryRect());
        }
        // The file name carries the percentage: 120 * 100 / 96 is 125 and 168 * 100 / 96 is 175,
        // both without a remainder.
        savePicture(
            w, std::string(name) + (lang == UiLanguage::Spanish ? "-es-" : "-en-") + std::to_string(dpi * 100 / 96));
      }
    }
  }
}

TEST_F(PrereqWindowTest, HoverLightsButtonsButNotTheDisabledClose) {
  PrereqWindow w(UiLanguage::English, test::prereqAssets().view());
  showWithoutWaiting(w, MissingScreen{});
  changeDpi(w, 168);
  hoverAt(w, 775, 23);
  EXPECT_EQ(w.state().hover(), Target::Close);
  // Read ten units to the left of the pointer, so it is the button's face that must be lit and not
  // just the spot under the pointer.
  EXPECT_EQ(pixelAt(w, 765, 23), opaque(0xFFFF5555));
  savePicture(w, "missing-close-hover-175");

  w.setScreen(InstallingScreen{});
  hoverAt(w, 775, 23);
  // The hover is still recorded while installing; only the drawing ignores it. The test needs both
  // checks to tell the two apart.
  EXPECT_EQ(w.state().hover(), Target::Close);
  EXPECT_EQ(pixelAt(w, 765, 23), opaque(0xFF1B1B1B));  // still the dark, disabled face
  savePicture(w, "installing-close-hover-175");
  hoverAt(w, 743, 23);
  EXPECT_EQ(pixelAt(w, 734, 23), opaque(0xFF2C2C2C));  // minimise still lights up

  w.setScreen(NotRunScreen{});
  const auto primary = *w.state().primaryRect();
  hoverAt(w, primary.x + 4, 296);
  EXPECT_EQ(w.state().hover(), Target::Primary);
  EXPECT_EQ(pixelAt(w, primary.x + 4, 296), opaque(0xFFD943CF));
  // No button-up follows, so the button stays pressed for the checks and the picture, and no
  // choice is made.
  SendMessageW(w.handle(), WM_LBUTTONDOWN, MK_LBUTTON,
               MAKELPARAM(static_cast<int>((primary.x + 4) * w.scale()), static_cast<int>(296 * w.scale())));
  EXPECT_EQ(pixelAt(w, primary.x + 4, 291), opaque(0xFF8A0F82));  // pressed: the face moved down
  EXPECT_EQ(pixelAt(w, primary.x + 4, 296), opaque(0xFFD943CF));
  savePicture(w, "not-run-pressed-175");
}

TEST_F(PrereqWindowTest, FocusRingFollowsTab) {
  PrereqWindow w(UiLanguage::English, test::prereqAssets().view());
  showWithoutWaiting(w, MissingScreen{});
  const auto primary = *w.state().primaryRect();
  // This point is in the gap to the left of the button. It has to be black before Tab, or the ring
  // check below would prove nothing.
  EXPECT_EQ(pixelAt(w, primary.x - 3, 315), opaque(0xFF000000));
  SendMessageW(w.handle(), WM_KEYDOWN, VK_TAB, 0);
  EXPECT_EQ(w.state().focus(), Target::Primary);
  const Bgra ring = pixelAt(w, primary.x - 3, 315);
  // Only lower bounds for red and blue are checked, which leaves room for blending at the edge of
  // the ring.
  EXPECT_GT(ring.r, 200);
  EXPECT_GT(ring.b, 200);
  savePicture(w, "missing-focus-primary-100");
}

TEST_F(PrereqWindowTest, InstallingAnimatesAndKeepsStillWithReducedMotion) {
  PrereqWindow w(UiLanguage::English, test::prereqAssets().view());
  showWithoutWaiting(w, InstallingScreen{});
  // Must describe the layout the installing screen uses, with its single body line; otherwise the
  // sampled points miss the loader squares and the track.
  const TextLayout layout = textLayout(1, false, true);
  const float squareY = layout.titleTop + 13.5f;
  // The timer drives the animation: the bar moves and the clock runs.
  std::vector<std::uint8_t> first(w.surface().pixels().begin(), w.surface().pixels().end());
  // Runs for 450 ms but asks for only 300 ms of elapsed time below, which leaves slack for slow or
  // coarse ticks.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(450);
  MSG msg;
  while (std::chrono::steady_clock::now() < until) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    // Gives up the processor between polls instead of spinning; ticks are only handled when the
    // loop above dispatches them.
    Sleep(5);
  }
  EXPECT_GE(w.state().elapsedMs(), 300u);
  EXPECT_NE(std::vector<std::uint8_t>(w.surface().pixels().begin(), w.surface().pixels().end()), first);
  savePicture(w, "installing-animated-100");

  w.setReducedMotion(true);
  // The samples below need a picture drawn after the switch, and no messages are pumped here that
  // could bring a tick.
  w.render();
  for (int i = 0; i < 3; ++i) {
    const Bgra p = pixelAt(w, loaderSquareX(i) + 3, squareY);
    EXPECT_EQ(p, pixelAt(w, loaderSquareX(0) + 3, squareY)) << i;  // three equal tints
  }
  // The whole track carries the translucent gradient: its two ends differ from the bare track.
  const Bgra left = pixelAt(w, 40, layout.trackTop - 3);
  const Bgra right = pixelAt(w, 760, layout.trackTop - 3);
  EXPECT_NE(left, opaque(0xFF2C2C2C));
  EXPECT_NE(right, opaque(0xFF2C2C2C));
  // More red at the right end than at the left shows that the gradient runs across the track and
  // is not one flat tint.
  EXPECT_GT(right.r, left.r);
  savePicture(w, "installing-reduced-motion-100");
}

TEST_F(PrereqWindowTest, BrokenCarriedFilesGiveNoWindowOnce) {
  const std::vector<std::byte> notPng(100, std::byte{7});
  // Only the splash is broken here and only the font in the second window, so each file alone must
  // be enough to prevent creation.
  PrereqWindow w(UiLanguage::English, PrereqAssets{notPng, test::prereqAssets().view().font});
  EXPECT_EQ(w.showScreen(MissingScreen{}), ScreenChoice::NoWindow);
  EXPECT_TRUE(w.creationFailed());
  // Asking again with another screen must give the same answer: the failure is remembered by the
  // object.
  EXPECT_EQ(w.showScreen(NotRunScreen{}), ScreenChoice::NoWindow);
  w.destroyWindow();  // harmless

  PrereqWindow noFont(UiLanguage::English, PrereqAssets{test::prereqAssets().view().splashPng, notPng});
  EXPECT_EQ(noFont.showScreen(MissingScreen{}), ScreenChoice::NoWindow);
}

TEST_F(PrereqWindowTest, CloseMessagesOnQuestionsAndOnInstalling) {
  PrereqWindow w(UiLanguage::English, test::prereqAssets().view());
  showWithoutWaiting(w, MissingScreen{});
  // Posted before the screen is shown, so it waits in the queue until the modal loop of showScreen
  // fetches it. Sent directly, it would be handled while the earlier screen was still up.
  PostMessageW(w.handle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(w.showScreen(OutdatedScreen{}), ScreenChoice::Dismissed);
  EXPECT_TRUE(IsWindow(w.handle()));  // WM_CLOSE does not destroy it

  w.setScreen(InstallingScreen{});
  // These are sent, so each has been handled before the choice is read. The done message further
  // down is posted and needs the loop after it.
  SendMessageW(w.handle(), WM_CLOSE, 0, 0);
  SendMessageW(w.handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
  SendMessageW(w.handle(), WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(w.state().choice(), Choice::Pending);
  PostMessageW(w.handle(), bootstrapperDoneMessage, 0, 0);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  EXPECT_TRUE(w.bootstrapperDone());
  // Keeps the handle value, because IsWindow has to be asked about the old window after the object
  // has destroyed it.
  HWND h = w.handle();
  w.destroyWindow();
  EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(w.exists());
}

}  // namespace
}  // namespace tesmarind
