/*
 * Turns pointer, key and timer input into state changes and answers each input with what the
 * window has to do. Mouse releases, Enter and Space all meet in activate(), while Escape and
 * closeRequest() set the choice directly. While the installing screen is up, locked() keeps the
 * choice Pending on each of these paths.
 */
#include "wv2_window/prereq_state.hpp"

namespace tesmarind {

void PrereqState::setScreen(Screen screen, Clock::time_point now) {
  // The button rectangles are left as they are, so hit tests use the previous screen's until the
  // next storeButtons().
  screen_ = std::move(screen);
  pressed_ = Target::None;
  focus_ = Target::None;
  choice_ = Choice::Pending;
  bootstrapperDone_ = false;
  screenStart_ = now;
  elapsedMs_ = 0;
}

void PrereqState::storeButtons(std::optional<RectF> primary, std::optional<RectF> secondary) {
  primary_ = primary;
  secondary_ = secondary;
}

Target PrereqState::hitTest(float logicalX, float logicalY) const {
  return tesmarind::hitTest(logicalX, logicalY, primary_, secondary_);
}

Reaction PrereqState::mouseMove(Target hit) {
  const bool changed = hit != hover_;
  hover_ = hit;
  return {.redraw = changed};
}

Reaction PrereqState::mouseLeave() {
  if (hover_ == Target::None) return {};
  hover_ = Target::None;
  return {.redraw = true};
}

Reaction PrereqState::buttonDown(Target hit) {
  pressed_ = hit;
  focus_ = Target::None;
  return {.redraw = true};
}

Reaction PrereqState::buttonUp(Target hit) {
  Reaction r;
  // Pressing on a button and letting go elsewhere does nothing.
  if (hit == pressed_) r = activate(hit);
  pressed_ = Target::None;
  // The pressed look has to go even when nothing was activated; a minimise answer from activate()
  // is kept.
  r.redraw = true;
  return r;
}

Reaction PrereqState::keyDown(Key key, bool shift) {
  // Only the keyboard is cut off entirely; a click can still minimise, because activate() checks
  // the lock per target.
  if (locked()) return {};
  switch (key) {
    case Key::Tab:
      focus_ = nextFocus(focus_, shift);
      return {.redraw = true};
    case Key::Enter:
    case Key::Space:
      // Without a focused target the key counts as the primary button, also after a mouse press,
      // which clears the focus.
      return activate(focus_ == Target::None ? Target::Primary : focus_);
    case Key::Escape:
      choice_ = Choice::Dismissed;
      return {};
    case Key::Other:
      return {};
  }
  return {};
}

void PrereqState::closeRequest() {
  if (!locked()) choice_ = Choice::Dismissed;
}

Reaction PrereqState::activate(Target target) {
  switch (target) {
    case Target::Minimise:
      return {.minimise = true};
    case Target::Primary:
      if (!locked()) choice_ = Choice::Accepted;
      return {};
    case Target::Close:
    case Target::Secondary:
      if (!locked()) choice_ = Choice::Dismissed;
      return {};
    case Target::None:
      return {};
  }
  return {};
}

void PrereqState::timerTick(Clock::time_point now) {
  // Measured from the screen's start rather than summed per tick, so late or merged timer messages
  // cause no drift.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - screenStart_).count();
  elapsedMs_ = ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

}  // namespace tesmarind
