// What the prerequisite window remembers between messages and how input
// changes it: the current screen, hover/press/focus, the user's choice and
// the animation clock. The window procedure feeds it hit-test results and
// keys and carries out what it answers (redraw, minimise). Owned by the main
// thread, like the window.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>

#include "wv2_window/prereq_geometry.hpp"
#include "wv2_window/prereq_screen.hpp"

namespace tesmarind {

enum class Choice : std::uint8_t { Pending, Accepted, Dismissed };

enum class Key : std::uint8_t { Tab, Enter, Space, Escape, Other };

// What the window must do after an input.
struct Reaction {
  bool redraw = false;
  bool minimise = false;
  bool operator==(const Reaction&) const = default;
};

class PrereqState {
 public:
  using Clock = std::chrono::steady_clock;

  const Screen& screen() const { return screen_; }
  Target hover() const { return hover_; }
  Target pressed() const { return pressed_; }
  Target focus() const { return focus_; }
  Choice choice() const { return choice_; }
  bool bootstrapperDone() const { return bootstrapperDone_; }
  std::uint64_t elapsedMs() const { return elapsedMs_; }
  std::uint64_t elapsedSeconds() const { return elapsedMs_ / 1000; }
  const std::optional<RectF>& primaryRect() const { return primary_; }
  const std::optional<RectF>& secondaryRect() const { return secondary_; }

  // A new screen: press, focus and choice start over; hover stays.
  void setScreen(Screen screen, Clock::time_point now);
  // The rectangles the last drawing put the bottom buttons at.
  void storeButtons(std::optional<RectF> primary, std::optional<RectF> secondary);
  Target hitTest(float logicalX, float logicalY) const;

  Reaction mouseMove(Target hit);
  Reaction mouseLeave();
  Reaction buttonDown(Target hit);
  Reaction buttonUp(Target hit);
  Reaction keyDown(Key key, bool shift);
  void closeRequest();
  Reaction activate(Target target);
  void timerTick(Clock::time_point now);
  void markBootstrapperDone() { bootstrapperDone_ = true; }

 private:
  bool locked() const { return isInstalling(screen_); }

  Screen screen_ = MissingScreen{};
  Target hover_ = Target::None;
  Target pressed_ = Target::None;
  Target focus_ = Target::None;
  Choice choice_ = Choice::Pending;
  bool bootstrapperDone_ = false;
  Clock::time_point screenStart_{};
  std::uint64_t elapsedMs_ = 0;
  std::optional<RectF> primary_;
  std::optional<RectF> secondary_;
};

}  // namespace tesmarind
