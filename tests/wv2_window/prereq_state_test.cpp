/*
 * Exercises the window's input and timing rules on PrereqState alone, without a window or any
 * waiting. A test shows a screen, feeds in mouse, key or clock events, and reads back the choice,
 * the focus and the returned Reaction. The state lives for the whole test, so showing a second
 * screen also proves what is reset and what is kept.
 */
#include "wv2_window/prereq_state.hpp"

#include <gtest/gtest.h>

namespace tesmarind {
namespace {

using namespace std::chrono_literals;

class PrereqStateTest : public ::testing::Test {
 protected:
  void show(Screen s) {
    // The screen has been moved into the state by the next line, so the installing check must ask
    // the state and not the parameter.
    state.setScreen(std::move(s), t0);
    if (!isInstalling(state.screen()))
      state.storeButtons(RectF{583, 290, 98, 50}, RectF{691, 290, 85, 50});
    else
      state.storeButtons(std::nullopt, std::nullopt);
  }
  // Time is passed in as offsets from this point, so 7250 ms can elapse without sleeping.
  PrereqState::Clock::time_point t0 = PrereqState::Clock::now();
  PrereqState state;
};

TEST_F(PrereqStateTest, ReleaseOnThePressedButtonActivatesIt) {
  show(MissingScreen{});
  EXPECT_TRUE(state.mouseMove(Target::Primary).redraw);
  // A second move onto the same target changes nothing, so no redraw is asked for.
  EXPECT_FALSE(state.mouseMove(Target::Primary).redraw);
  state.buttonDown(Target::Primary);
  EXPECT_EQ(state.pressed(), Target::Primary);
  state.buttonUp(Target::Primary);
  EXPECT_EQ(state.choice(), Choice::Accepted);
  EXPECT_EQ(state.pressed(), Target::None);
}

TEST_F(PrereqStateTest, PressMoveOffAndReleaseElsewhereDoesNothing) {
  show(MissingScreen{});
  state.buttonDown(Target::Primary);
  state.mouseMove(Target::None);
  EXPECT_EQ(state.buttonUp(Target::None), (Reaction{.redraw = true}));
  // Pressing one button and releasing on the other must not count for either: a release acts only
  // on the target that was pressed.
  state.buttonDown(Target::Secondary);
  state.buttonUp(Target::Primary);
  EXPECT_EQ(state.choice(), Choice::Pending);
}

TEST_F(PrereqStateTest, KeysOnAQuestionScreen) {
  struct Case {
    std::vector<std::pair<Key, bool>> keys;
    Choice expected;
  };
  // Tab steps from no focus to primary, then secondary, so Tab Tab Space presses secondary and
  // dismisses. With shift it starts at secondary. Enter or Space without focus accepts.
  const std::vector<Case> cases = {
      {{{Key::Enter, false}}, Choice::Accepted},
      {{{Key::Space, false}}, Choice::Accepted},
      {{{Key::Escape, false}}, Choice::Dismissed},
      {{{Key::Tab, false}, {Key::Enter, false}}, Choice::Accepted},
      {{{Key::Tab, false}, {Key::Tab, false}, {Key::Space, false}}, Choice::Dismissed},
      {{{Key::Tab, true}, {Key::Enter, false}}, Choice::Dismissed},
      {{{Key::Tab, true}, {Key::Tab, true}, {Key::Enter, false}}, Choice::Accepted},
      {{{Key::Other, false}}, Choice::Pending},
  };
  for (const auto& c : cases) {
    // Showing the screen again clears choice and focus. If focus were kept from the row before,
    // the Tab counts would start from the wrong button.
    show(NotRunScreen{});
    for (auto [key, shift] : c.keys) state.keyDown(key, shift);
    EXPECT_EQ(state.choice(), c.expected);
  }
}

TEST_F(PrereqStateTest, ClickingClearsFocusAndNewScreenStartsOver) {
  show(MissingScreen{});
  state.keyDown(Key::Tab, false);
  EXPECT_EQ(state.focus(), Target::Primary);
  state.buttonDown(Target::None);
  EXPECT_EQ(state.focus(), Target::None);
  state.mouseMove(Target::Secondary);
  state.keyDown(Key::Escape, false);
  show(InstallerFailedScreen{5});
  EXPECT_EQ(state.choice(), Choice::Pending);
  EXPECT_EQ(state.hover(), Target::Secondary);  // the mouse has not moved
}

TEST_F(PrereqStateTest, InstallingScreenOnlyMinimises) {
  show(InstallingScreen{});
  for (Key k : {Key::Tab, Key::Enter, Key::Space, Key::Escape}) EXPECT_EQ(state.keyDown(k, false), Reaction{});
  state.closeRequest();
  state.buttonDown(Target::Close);
  state.buttonUp(Target::Close);
  EXPECT_EQ(state.activate(Target::Primary), Reaction{});
  EXPECT_EQ(state.choice(), Choice::Pending);
  EXPECT_EQ(state.focus(), Target::None);
  // The point lies inside the primary button of the question screens (x 583 to 681, y 290 to 340);
  // here no buttons are stored, so it must hit nothing.
  EXPECT_EQ(state.hitTest(600, 300), Target::None);
  state.buttonDown(Target::Minimise);
  EXPECT_TRUE(state.buttonUp(Target::Minimise).minimise);
}

TEST_F(PrereqStateTest, CloseRequestAndCloseButtonDismissQuestions) {
  show(OutdatedScreen{});
  state.closeRequest();
  EXPECT_EQ(state.choice(), Choice::Dismissed);
  show(OutdatedScreen{});
  state.buttonDown(Target::Close);
  state.buttonUp(Target::Close);
  EXPECT_EQ(state.choice(), Choice::Dismissed);
  // Brings the choice back to Pending, so the last check cannot be met or spoiled by the earlier
  // dismissal.
  show(OutdatedScreen{});
  EXPECT_TRUE(state.activate(Target::Minimise).minimise);
  EXPECT_EQ(state.choice(), Choice::Pending);
}

TEST_F(PrereqStateTest, ElapsedTimeAndDoneFlagRestartWithEachScreen) {
  show(InstallingScreen{});
  state.timerTick(t0 + 7250ms);
  EXPECT_EQ(state.elapsedMs(), 7250u);
  EXPECT_EQ(state.elapsedSeconds(), 7u);
  state.markBootstrapperDone();
  EXPECT_TRUE(state.bootstrapperDone());
  // Called directly because show() would start the screen at t0. Starting at 8 s makes the tick at
  // 9 s count as 1 s.
  state.setScreen(InstallingScreen{}, t0 + 8s);
  EXPECT_EQ(state.elapsedMs(), 0u);
  EXPECT_FALSE(state.bootstrapperDone());
  state.timerTick(t0 + 9s);
  EXPECT_EQ(state.elapsedSeconds(), 1u);
}

TEST_F(PrereqStateTest, MouseLeaveRedrawsOnlyWhenSomethingWasLit) {
  show(MissingScreen{});
  EXPECT_FALSE(state.mouseLeave().redraw);
  state.mouseMove(Target::Close);
  EXPECT_TRUE(state.mouseLeave().redraw);
  EXPECT_EQ(state.hover(), Target::None);
}

}  // namespace
}  // namespace tesmarind
