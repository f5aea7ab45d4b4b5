// One InstallingScreen frame of the prerequisite window at 175 %: what a tick
// of the 33 ms animation timer costs (the timer's handler: clock, drawing of
// the moving parts, corner mask, handing the animated band to the small
// window over it). Prints the median over many frames and its share of the
// timer period; the goal is at most 25 %.
//   prereq_frame_bench [frames] [--no-cache]
// --no-cache draws every layer (splash, fade, texts) again on every frame.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "wv2_window/prereq_painter_win.hpp"
#include "wv2_window/prereq_present_win.hpp"
#include "wv2_window/prereq_window_win.hpp"

namespace {

std::vector<std::byte> readAll(const std::string& unixPath) {
  std::ifstream in(std::filesystem::path("Z:" + unixPath), std::ios::binary);
  const std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> bytes(chars.size());
  std::memcpy(bytes.data(), chars.data(), chars.size());
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tesmarind;
  const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
  const bool noCache = argc > 2 && std::strcmp(argv[2], "--no-cache") == 0;
  const auto splash = readAll(std::string(TESMARIND_SOURCE_DIR) + "/web/images/splash.png");
  const auto font = readAll(std::string(TESMARIND_SOURCE_DIR) + "/web/fonts/Poppins-Medium.ttf");

  PrereqWindow window(UiLanguage::English, PrereqAssets{splash, font});
  PostQuitMessage(0);  // create and show without waiting for an answer
  if (window.showScreen(MissingScreen{}) == ScreenChoice::NoWindow) {
    std::fprintf(stderr, "no window (is DISPLAY set?)\n");
    return 1;
  }
  window.setScreen(InstallingScreen{});
  KillTimer(window.handle(), 1);  // ticks are sent by hand below
  RECT r{0, 0, 1400, 630};
  SendMessageW(window.handle(), WM_DPICHANGED, MAKEWPARAM(168, 168), reinterpret_cast<LPARAM>(&r));
  if (window.surface().width() != 1400) {
    std::fprintf(stderr, "surface is %d px wide, not 1400\n", window.surface().width());
    return 1;
  }

  if (!window.overlay().showing()) {
    std::fprintf(stderr, "the animation's overlay is not showing: ticks went to the whole window\n");
    return 1;
  }
  std::vector<double> ms;
  ms.reserve(static_cast<std::size_t>(frames));
  for (int i = 0; i < frames + 10; ++i) {
    if (noCache) window.painter()->dropCaches();
    const auto start = std::chrono::steady_clock::now();
    SendMessageW(window.handle(), WM_TIMER, 1, 0);
    const auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (i >= 10) ms.push_back(took);  // the first frames warm caches up
    Sleep(2);                         // let the elapsed time move so the animation changes between frames
  }
  // Where the time goes, tick by tick on a surface of its own: drawing,
  // handing the band to the overlay (what a tick does), and for comparison
  // handing the changed part, the whole surface and a single pixel to the
  // whole window instead (the system's cost follows the receiving window's
  // area, whatever part changed).
  const auto medianOf = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const auto msBetween = [](auto from, auto to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
  };
  std::vector<double> drawMs, overlayMs, changedMs, wholeMs, pixelMs;
  LayeredSurface own;
  PrereqState state;
  const auto t0 = PrereqState::Clock::now();
  state.setScreen(InstallingScreen{}, t0);
  LayeredOverlay overlay;  // one more, as the window's own is busy showing its band
  if (!overlay.create(window.handle())) return 1;
  DeviceRect band, changed;
  for (int i = 0; i < frames / 2 + 5; ++i) {
    state.timerTick(t0 + std::chrono::milliseconds(35 * i));
    if (noCache) window.painter()->dropCaches();
    const auto start = std::chrono::steady_clock::now();
    const auto frame = window.painter()->paint(own, state, UiLanguage::English, false, 1.75f);
    const auto drawn = std::chrono::steady_clock::now();
    band = frame ? frame->band : DeviceRect{};
    changed = frame ? frame->changed : DeviceRect{};
    overlay.present(own, band);
    const auto handed = std::chrono::steady_clock::now();
    presentLayered(window.handle(), own, changed);
    const auto changedEnd = std::chrono::steady_clock::now();
    presentLayered(window.handle(), own, wholeSurface(own.width(), own.height()));
    const auto whole = std::chrono::steady_clock::now();
    presentLayered(window.handle(), own, DeviceRect{0, 0, 1, 1});
    const auto end = std::chrono::steady_clock::now();
    if (i >= 5) {
      drawMs.push_back(msBetween(start, drawn));
      overlayMs.push_back(msBetween(drawn, handed));
      changedMs.push_back(msBetween(handed, changedEnd));
      wholeMs.push_back(msBetween(changedEnd, whole));
      pixelMs.push_back(msBetween(whole, end));
    }
  }
  std::printf(
      "  of which drawing %.2f ms, handing the band (%d x %d) to the overlay %.2f ms; handing the whole "
      "window instead the changed part %.2f ms, the whole surface %.2f ms, a single pixel %.2f ms "
      "(medians)\n",
      medianOf(drawMs), band.right - band.left, band.bottom - band.top, medianOf(overlayMs), medianOf(changedMs),
      medianOf(wholeMs), medianOf(pixelMs));

  std::sort(ms.begin(), ms.end());
  const double median = ms[ms.size() / 2];
  std::printf(
      "InstallingScreen frame at 175 %% (1400 x 630)%s: median %.2f ms over %d frames "
      "(p10 %.2f, p90 %.2f) = %.1f %% of the 33 ms timer period (goal <= 25 %%)\n",
      noCache ? ", every layer redrawn" : "", median, frames, ms[ms.size() / 10], ms[ms.size() * 9 / 10],
      median / 33.0 * 100.0);
  window.destroyWindow();
  return 0;
}
