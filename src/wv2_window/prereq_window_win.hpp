// The prerequisite window: a borderless, per-pixel-alpha popup of 800 x 360
// logical pixels that asks about WebView2, animates while the bootstrapper
// runs and explains failures. Created on the first showScreen; once creation
// has failed it never tries again and every showScreen answers NoWindow.
// Main thread only; the one message other threads may post is
// bootstrapperDoneMessage.
#pragma once
#include <windows.h>

#include <memory>
#include <optional>
#include <span>

#include "wv2_window/layered_overlay_win.hpp"
#include "wv2_window/layered_surface_win.hpp"
#include "wv2_window/prereq_assets.hpp"
#include "wv2_window/prereq_state.hpp"

namespace tesmarind {

class PrereqPainter;

inline constexpr UINT bootstrapperDoneMessage = WM_APP + 1;

class PrereqWindow {
 public:
  PrereqWindow(UiLanguage lang, PrereqAssets assets);
  ~PrereqWindow();
  PrereqWindow(const PrereqWindow&) = delete;
  PrereqWindow& operator=(const PrereqWindow&) = delete;

  // Shows the screen and dispatches the thread's messages until the user
  // decides (or the message loop ends).
  ScreenChoice showScreen(Screen screen);
  // Switches the screen without showing or waiting.
  void setScreen(Screen screen);
  // Ends the window and frees everything; harmless when never created.
  void destroyWindow();

  bool exists() const { return hwnd_ != nullptr; }
  bool creationFailed() const { return failed_; }
  bool bootstrapperDone() const { return state_.bootstrapperDone(); }
  HWND handle() const { return hwnd_; }
  const PrereqState& state() const { return state_; }
  float scale() const { return scale_; }
  bool reducedMotion() const { return reducedMotion_; }
  // The last picture (premultiplied B, G, R, A; top-down rows).
  const LayeredSurface& surface() const { return surface_; }
  // Test and benchmark access: draw again now.
  void render();
  void setReducedMotion(bool on) { reducedMotion_ = on; }
  PrereqPainter* painter() const { return painter_.get(); }
  // The small window the animation's ticks are handed to.
  const LayeredOverlay& overlay() const { return overlay_; }

 private:
  bool create();
  void apply(Reaction r);
  void presentWhole();
  Target hitAt(LPARAM clientPoint) const;
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT handle(UINT msg, WPARAM wParam, LPARAM lParam);

  UiLanguage lang_;
  PrereqAssets assets_;
  PrereqState state_;
  std::unique_ptr<PrereqPainter> painter_;
  LayeredSurface surface_;
  LayeredOverlay overlay_;
  bool overlayUsable_ = false;  // made, and never refused a picture
  HWND hwnd_ = nullptr;
  bool failed_ = false;
  // The window shows the surface as it is (except the band, while the
  // overlay shows it).
  bool windowCurrent_ = false;
  bool reducedMotion_ = false;
  float scale_ = 1.0f;
};

}  // namespace tesmarind
