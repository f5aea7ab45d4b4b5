// Scripted PrerequisiteUi: answers screens and message boxes from queues and
// records everything the flow showed. One thread.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "wv2_window/prerequisite_flow.hpp"

namespace tesmarind::test {

// Plays the user for the prerequisite flow: the test fills the answer queues, then checks what was
// recorded. Each screen or box takes the front answer of its own queue. showScreen() opens the
// pretend window and destroyWindow() closes it, which is what hasWindow() reports.
class FakePrerequisiteUi final : public PrerequisiteUi {
 public:
  // Answers in order; an exhausted queue answers Dismissed / false.
  std::deque<ScreenChoice> screenAnswers;
  std::deque<bool> boxAnswers;
  bool windowCreatable = true;

  std::vector<Screen> shown;
  std::vector<std::pair<Box, std::string>> boxes;
  int attemptsWithWindow = 0;
  int destroyed = 0;

  ScreenChoice showScreen(const Screen& screen) override {
    // Comes before any recording, so a refused window leaves both shown and screenAnswers
    // untouched.
    if (!windowCreatable) return ScreenChoice::NoWindow;
    shown.push_back(screen);
    created_ = true;
    if (screenAnswers.empty()) return ScreenChoice::Dismissed;
    const ScreenChoice c = screenAnswers.front();
    screenAnswers.pop_front();
    return c;
  }
  bool hasWindow() const override { return created_; }
  BootstrapperResult attemptWithWindow(const std::function<BootstrapperResult()>& attempt) override {
    ++attemptsWithWindow;
    // Logged among the screens so that shown keeps the order of installing relative to them.
    shown.emplace_back(std::in_place_type<InstallingScreen>);
    return attempt();
  }
  bool messageBox(Box box, const std::string& text) override {
    boxes.emplace_back(box, text);
    if (boxAnswers.empty()) return false;
    const bool b = boxAnswers.front();
    boxAnswers.pop_front();
    return b;
  }
  void destroyWindow() override {
    ++destroyed;
    created_ = false;
  }

 private:
  bool created_ = false;
};

}  // namespace tesmarind::test
