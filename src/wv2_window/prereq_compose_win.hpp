// The screens of the prerequisite window composed from the drawing
// primitives: the still picture of a screen (title bar buttons, text, bottom
// buttons) and the moving parts of the animated screen (loader squares,
// sweeping bar, elapsed time). Main thread only.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "wv2_window/prereq_geometry.hpp"
#include "wv2_window/prereq_screen.hpp"
#include "wv2_window/prereq_state.hpp"

namespace tesmarind {

class Canvas;

// What the moving parts look like on one tick.
struct MovingParts {
  std::array<std::uint32_t, 3> squares{};  // the loader squares' colours
  float barLeft = 0;
  bool reducedMotion = false;
  std::wstring elapsed;
  float elapsedWidth = 0;  // as measured
  // The same pixels: the width follows from the text.
  bool sameLook(const MovingParts& o) const {
    return squares == o.squares && barLeft == o.barLeft && reducedMotion == o.reducedMotion && elapsed == o.elapsed;
  }
};

// Where the still picture put its buttons (none when the screen has none).
struct StillButtons {
  std::optional<RectF> primary;
  std::optional<RectF> secondary;
};

// Draws everything of `state`'s screen that does not move, over the background.
StillButtons drawStillScreen(Canvas& c, const PrereqState& state, const ScreenText& text, const TextLayout& layout);

// The moving parts at the state's time into the animation, measured on `c`.
MovingParts movingPartsAt(Canvas& c, const PrereqState& state, UiLanguage lang, bool reducedMotion);
void drawMovingParts(Canvas& c, const MovingParts& m, const TextLayout& layout, float elapsedTop);

}  // namespace tesmarind
