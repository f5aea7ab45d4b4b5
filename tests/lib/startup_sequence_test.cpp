/*
 * Drives runStartupSequence through a fake system and checks which steps it takes, in what order,
 * and which exit code comes out. A test's setup lambda changes the scripted answers, run()
 * executes the sequence once, and the recorded steps are compared with the expected ones. The
 * StartFailure object is shared by the script and the sequence, so a failure recorded while the
 * loop runs is there to be read when the loop has ended.
 */
#include "lib/startup_sequence.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tesmarind {
namespace {

// Records the steps in order and answers as scripted.
class ScriptedStartup final : public StartupSystem {
 public:
  // The defaults describe a start in which everything works (a default std::expected<void, ...>
  // holds success), so a test sets just the answers that differ.
  WebView2Status status = WebView2Usable{};
  PrerequisiteResult flow = PrerequisiteResult::Usable;
  std::expected<void, std::string> probe;
  // Three answers: true is a built context, false a context that could not be created, and nullopt
  // a large-stack thread that could not be started.
  std::optional<bool> context = true;
  std::expected<void, std::string> build;
  int loopCode = 0;
  std::string failureFromLoop;  // written by the setup step while the loop runs
  // Not owned. run() points it at its local StartFailure before the sequence starts;
  // runApplication() dereferences it when failureFromLoop is set.
  StartFailure* failure = nullptr;
  std::vector<std::string> steps;

  void cleanEnvironment() override { steps.push_back("env"); }
  void sweepWorkFolders() override { steps.push_back("sweep"); }
  void decideLanguage() override { steps.push_back("language"); }
  void readWorkFolderBase() override { steps.push_back("temp"); }
  WebView2Status detectRuntime() override {
    steps.push_back("detect");
    return status;
  }
  PrerequisiteResult runPrerequisiteFlow(const WebView2Status&) override {
    steps.push_back("prerequisite");
    return flow;
  }
  std::expected<void, std::string> probeLoader() override {
    steps.push_back("probe");
    return probe;
  }
  std::optional<bool> buildContextOnLargeStack() override {
    steps.push_back("context");
    return context;
  }
  std::expected<void, std::string> buildApplication() override {
    steps.push_back("build");
    return build;
  }
  int runApplication() override {
    steps.push_back("run");
    if (!failureFromLoop.empty()) failure->record(failureFromLoop);
    return loopCode;
  }
  // The detail becomes part of the step's text, so comparing steps also checks the message. The
  // returned 1 is the exit code the failure tests expect.
  int reportStartFailure(const std::string& detail) override {
    steps.push_back("failure-screen:" + detail);
    return 1;
  }
  void writeError(const std::string& line) override { steps.push_back("stderr:" + line); }
};

struct Run {
  int code;
  std::vector<std::string> steps;
};

// Setup receives the failure as well as the script, so a test can record a failure before the
// sequence begins.
template <class Setup>
Run run(Setup setup) {
  ScriptedStartup s;
  StartFailure failure;
  s.failure = &failure;
  setup(s, failure);
  const int code = runStartupSequence(s, failure);
  return {code, s.steps};
}

using Steps = std::vector<std::string>;
// These steps come first whatever the detection answers. with() appends what should follow, and
// comparing the whole list also catches a step that is missing, repeated or extra.
const Steps prefix = {"env", "sweep", "language", "temp", "detect"};
Steps with(std::initializer_list<std::string> rest) {
  Steps all = prefix;
  all.insert(all.end(), rest);
  return all;
}

TEST(StartupSequence, UsableRuntimeGoesStraightToTheApplication) {
  const auto r = run([](auto& s, auto&) { s.loopCode = 0; });
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.steps, with({"probe", "context", "build", "run"}));
}

TEST(StartupSequence, TheEventLoopsCodeIsTheExitCode) {
  EXPECT_EQ(run([](auto& s, auto&) { s.loopCode = 7; }).code, 7);
}

TEST(StartupSequence, MissingRuntimeRunsThePrerequisiteFlowFirst) {
  const auto r = run([](auto& s, auto&) { s.status = WebView2Missing{}; });
  EXPECT_EQ(r.steps, with({"prerequisite", "probe", "context", "build", "run"}));
  // An outdated runtime takes the same path as a missing one. After a flow that ends in Usable the
  // runtime is not detected again: "detect" stays in the list once.
  const auto outdated = run([](auto& s, auto&) { s.status = WebView2Outdated{{91, 0, 0, 0}}; });
  EXPECT_EQ(outdated.steps, with({"prerequisite", "probe", "context", "build", "run"}));
}

TEST(StartupSequence, GivingUpEndsWithCodeZeroAndNoWindow) {
  const auto r = run([](auto& s, auto&) {
    s.status = WebView2Missing{};
    s.flow = PrerequisiteResult::GaveUp;
  });
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.steps, with({"prerequisite"}));
}

TEST(StartupSequence, LoaderProbeFailureShowsTheStartFailureScreen) {
  // The sequence puts "WebView2: " in front of the probe's error; a build error reaches the screen
  // without a prefix.
  const auto r = run([](auto& s, auto&) { s.probe = std::unexpected(std::string("no runtime (os error 2)")); });
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.steps, with({"probe", "failure-screen:WebView2: no runtime (os error 2)"}));
}

// These failures go to stderr and not to the failure screen. No scripted answer is 101, so the
// code must come from the sequence itself.
TEST(StartupSequence, ContextFailuresExitWith101AndOneLine) {
  const auto failed = run([](auto& s, auto&) { s.context = false; });
  EXPECT_EQ(failed.code, 101);
  EXPECT_EQ(failed.steps, with({"probe", "context", "stderr:error: the application context could not be created"}));
  const auto noThread = run([](auto& s, auto&) { s.context = std::nullopt; });
  EXPECT_EQ(noThread.code, 101);
  EXPECT_EQ(noThread.steps.back(), "stderr:unable to create thread with 8MiB stack");
}

TEST(StartupSequence, BuildFailureIsRecordedAndShown) {
  const auto r = run([](auto& s, auto&) { s.build = std::unexpected(std::string("no window")); });
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.steps, with({"probe", "context", "build", "failure-screen:no window"}));
}

// The first failure is recorded before the sequence starts, the second by runApplication(). The
// second record() must leave the first text in place.
TEST(StartupSequence, OnlyTheFirstRecordedFailureIsShown) {
  const auto r = run([](auto& s, auto& failure) {
    failure.record("setup step failed");
    s.failureFromLoop = "later event-loop error";
    s.loopCode = 1;
  });
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.steps.back(), "failure-screen:setup step failed");
}

}  // namespace
}  // namespace tesmarind
