/*
 * Runs the install decisions against scripted doubles, so no real window, installer or registry is
 * touched. The first test checks the pure step from one attempt's result and a fresh status to the
 * next screen, or to none when the runtime is usable. The others run the whole loop: ask, attempt,
 * detect, then ask again until the runtime is usable or the user declines. Scripted feeds attempts
 * and statuses in order, while FakePrerequisiteUi holds the answers and records what was shown.
 */
#include "wv2_window/prerequisite_flow.hpp"

#include <gtest/gtest.h>

#include "doubles/fake_prerequisite_ui.hpp"

namespace tesmarind {
namespace {

using test::FakePrerequisiteUi;
using enum ScreenChoice;
using Box = PrerequisiteUi::Box;

// Detection is passed as a callable so the test can count calls: a result that never ran must not
// trigger it, and every ended attempt triggers it once.
TEST(ScreenAfterAttempt, OutcomeTable) {
  int looked = 0;
  const auto status = [&](WebView2Status s) {
    return [&looked, s] {
      ++looked;
      return s;
    };
  };
  const WebView2Status missing = WebView2Missing{}, usable = WebView2Usable{};
  const WebView2Status old = WebView2Outdated{{91, 0, 864, 59}};
  EXPECT_EQ(screenAfterAttempt(BootstrapperNotRun{}, status(usable)), Screen{NotRunScreen{}});
  EXPECT_EQ(looked, 0);  // nothing ran, nothing to look at
  EXPECT_EQ(screenAfterAttempt(BootstrapperEnded{0}, status(usable)), std::nullopt);
  // The detected status outranks the exit code: 1603 with a usable runtime still means success, so
  // no screen follows.
  EXPECT_EQ(screenAfterAttempt(BootstrapperEnded{1603}, status(usable)), std::nullopt);
  EXPECT_EQ(screenAfterAttempt(BootstrapperEnded{0}, status(missing)), Screen{NotRegisteredScreen{}});
  EXPECT_EQ(screenAfterAttempt(BootstrapperEnded{1603}, status(missing)), Screen{InstallerFailedScreen{1603}});
  EXPECT_EQ(screenAfterAttempt(BootstrapperEnded{0x80070005}, status(missing)),
            Screen{InstallerFailedScreen{0x80070005}});
  EXPECT_EQ(screenAfterAttempt(BootstrapperEnded{0}, status(old)), (Screen{StillOutdatedScreen{{91, 0, 864, 59}}}));
  // An outdated runtime also outranks the exit code: 7 shows StillOutdatedScreen, not
  // InstallerFailedScreen. The code picks the screen only when the runtime is missing.
  EXPECT_EQ(screenAfterAttempt(BootstrapperEnded{7}, status(old)), (Screen{StillOutdatedScreen{{91, 0, 864, 59}}}));
  EXPECT_EQ(looked, 7);
}

// Queues for the flow to consume from the front. Neither lambda checks for an empty queue, so a
// script needs at least as many entries as the flow will ask for. The lambdas keep this object's
// address, so it must outlive them.
struct Scripted {
  std::deque<BootstrapperResult> results;
  std::deque<WebView2Status> statuses;
  int attempts = 0;
  std::function<BootstrapperResult()> attempt() {
    return [this] {
      ++attempts;
      auto r = results.front();
      results.pop_front();
      return r;
    };
  }
  std::function<WebView2Status()> detect() {
    return [this] {
      auto s = statuses.front();
      statuses.pop_front();
      return s;
    };
  }
};

TEST(PrerequisiteFlow, InstallThenUsable) {
  FakePrerequisiteUi ui;
  ui.screenAnswers = {Accepted};
  // One status is enough because the initial one is passed as an argument; detection is asked only
  // after an attempt.
  Scripted s{{BootstrapperEnded{0}}, {WebView2Usable{}}};
  EXPECT_EQ(runPrerequisiteFlow(WebView2Missing{}, UiLanguage::English, ui, s.attempt(), s.detect()),
            PrerequisiteOutcome::Usable);
  EXPECT_EQ(ui.shown, (std::vector<Screen>{MissingScreen{}, InstallingScreen{}}));
  EXPECT_EQ(ui.destroyed, 1);
}

TEST(PrerequisiteFlow, CancelOnTheFirstQuestionRunsNothing) {
  FakePrerequisiteUi ui;
  ui.screenAnswers = {Dismissed};
  // Empty queues: an attempt or a detection here would have nothing to pop.
  Scripted s;
  EXPECT_EQ(runPrerequisiteFlow(WebView2Outdated{{90, 0, 0, 0}}, UiLanguage::English, ui, s.attempt(), s.detect()),
            PrerequisiteOutcome::GaveUp);
  EXPECT_EQ(ui.shown, (std::vector<Screen>{OutdatedScreen{}}));
  EXPECT_EQ(s.attempts, 0);
  EXPECT_EQ(ui.destroyed, 1);
}

TEST(PrerequisiteFlow, RetriesWithoutLimitThroughEveryFailure) {
  FakePrerequisiteUi ui;
  ui.screenAnswers = {Accepted, Accepted, Accepted, Accepted, Accepted};
  // Five results but four statuses, because BootstrapperNotRun skips detection. 1603 pairs with
  // the first Missing, the first 0 with the second, the next 0 with Outdated, and 2 with Usable,
  // which ends the loop despite its exit code.
  Scripted s{
      {BootstrapperNotRun{}, BootstrapperEnded{1603}, BootstrapperEnded{0}, BootstrapperEnded{0}, BootstrapperEnded{2}},
      {WebView2Missing{}, WebView2Missing{}, WebView2Outdated{{91, 0, 864, 59}}, WebView2Usable{}}};
  EXPECT_EQ(runPrerequisiteFlow(WebView2Missing{}, UiLanguage::Spanish, ui, s.attempt(), s.detect()),
            PrerequisiteOutcome::Usable);
  const RuntimeVersion old{91, 0, 864, 59};
  EXPECT_EQ(ui.shown, (std::vector<Screen>{MissingScreen{}, InstallingScreen{}, NotRunScreen{}, InstallingScreen{},
                                           InstallerFailedScreen{1603}, InstallingScreen{}, NotRegisteredScreen{},
                                           InstallingScreen{}, StillOutdatedScreen{old}, InstallingScreen{}}));
  EXPECT_EQ(s.attempts, 5);
  EXPECT_EQ(ui.attemptsWithWindow, 5);
}

TEST(PrerequisiteFlow, CloseOnAFailureGivesUp) {
  FakePrerequisiteUi ui;
  ui.screenAnswers = {Accepted, Dismissed};
  Scripted s{{BootstrapperEnded{1603}}, {WebView2Missing{}}};
  EXPECT_EQ(runPrerequisiteFlow(WebView2Missing{}, UiLanguage::English, ui, s.attempt(), s.detect()),
            PrerequisiteOutcome::GaveUp);
  EXPECT_EQ(ui.shown.back(), Screen{InstallerFailedScreen{1603}});
  EXPECT_EQ(ui.destroyed, 1);
}

TEST(PrerequisiteFlow, WithoutAWindowMessageBoxesStandIn) {
  FakePrerequisiteUi ui;
  ui.windowCreatable = false;
  // OK to the question, Retry after the attempt that did not run, Cancel after the one that left
  // the runtime missing.
  ui.boxAnswers = {true, true, false};
  Scripted s{{BootstrapperNotRun{}, BootstrapperEnded{0}}, {WebView2Missing{}}};
  EXPECT_EQ(runPrerequisiteFlow(WebView2Missing{}, UiLanguage::English, ui, s.attempt(), s.detect()),
            PrerequisiteOutcome::GaveUp);
  // An assertion, since the lines below index into the boxes.
  ASSERT_EQ(ui.boxes.size(), 3u);
  EXPECT_EQ(ui.boxes[0].first, Box::OkCancelInformation);
  EXPECT_EQ(ui.boxes[0].second, bodyOnOneLine(MissingScreen{}, UiLanguage::English));
  EXPECT_EQ(ui.boxes[1].first, Box::RetryCancelError);
  EXPECT_EQ(ui.boxes[1].second,
            "Microsoft Edge WebView2 could not be installed. Download it from Microsoft's website and open the "
            "installer again.");
  EXPECT_EQ(s.attempts, 2);
  EXPECT_EQ(ui.attemptsWithWindow, 0);  // the attempts ran directly
}

TEST(PrerequisiteFlow, CancelInTheFirstBoxGivesUp) {
  FakePrerequisiteUi ui;
  ui.windowCreatable = false;
  ui.boxAnswers = {false};
  Scripted s;
  EXPECT_EQ(runPrerequisiteFlow(WebView2Outdated{{1, 0, 0, 0}}, UiLanguage::Spanish, ui, s.attempt(), s.detect()),
            PrerequisiteOutcome::GaveUp);
  EXPECT_EQ(ui.boxes[0].second, bodyOnOneLine(OutdatedScreen{}, UiLanguage::Spanish));
  EXPECT_EQ(s.attempts, 0);
}

}  // namespace
}  // namespace tesmarind
