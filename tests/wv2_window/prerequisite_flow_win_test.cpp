// The prerequisite flow on Windows with the stand-in bootstrapper: the real
// window, work folders, file check, program runner and registry. The screens
// are answered by keys posted to the window once it shows them; the message
// boxes of the window-less path are answered with xdotool.
#include "wv2_window/prerequisite_flow_win.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <thread>

#include "net/work_file_access.hpp"
#include "procs/program_runner_win.hpp"
#include "procs/registry_access_win.hpp"
#include "support/host_side_win.hpp"
#include "support/png_writer_win.hpp"
#include "support/prereq_assets_win.hpp"
#include "wv2_window/bootstrapper_run.hpp"
#include "wv2_window/window_prerequisite_ui_win.hpp"

namespace tesmarind {
namespace {

using namespace std::chrono_literals;

// The key whose value detection reads, without the 32-bit node in its path; the view flags passed
// on deletion choose between the two machine copies.
const wchar_t* const clientKey = L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// Removes the runtime's records from the real registry of the machine running the tests. HKLM
// Software is split into a 64-bit and a 32-bit view, so it needs two calls, while HKCU Software is
// shared and needs one. Results are ignored because an absent key is the wanted state.
void forgetRuntime() {
  RegDeleteKeyExW(HKEY_CURRENT_USER, clientKey, KEY_WOW64_64KEY, 0);
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, clientKey, KEY_WOW64_64KEY, 0);
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, clientKey, KEY_WOW64_32KEY, 0);
}

// The first visible top-level window of this process with the given title,
// or null: found in-process, so each box is told from the next by its handle.
HWND visibleWindowTitled(const std::wstring& title) {
  struct Search {
    const std::wstring& title;
    HWND found = nullptr;
  } search{title};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t text[64] = {};
        GetWindowTextW(window, text, 64);
        if (owner != GetCurrentProcessId() || !IsWindowVisible(window) || s.title != text) return TRUE;
        s.found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// An empty value removes the variable instead of setting it to an empty text.
void setEnv(const wchar_t* name, const std::string& value) {
  SetEnvironmentVariableW(name, value.empty() ? nullptr : toWide(value).c_str());
}

// Wraps the real window: records the screens and answers each one with a key
// posted from a timer once the modal loop runs; keeps a picture of each.
class AnsweringUi final : public PrerequisiteUi {
 public:
  struct Answer {
    WPARAM key;
    // Runs just before the key is posted, so the change is in place when that key starts the next
    // attempt.
    std::function<void()> before;  // e.g. change what the next attempt does
  };
  AnsweringUi(WindowPrerequisiteUi& real, std::string tag) : real_(real), tag_(std::move(tag)) {}
  // Used up from the front, one for each screen that asks; the installing screen takes none.
  std::deque<Answer> answers;
  std::vector<Screen> shown;

  // Everything is set up before the real call, which blocks until the screen is answered. The
  // timer has no window, so its callback runs only when this thread dispatches messages, which is
  // inside that call.
  ScreenChoice showScreen(const Screen& screen) override {
    shown.push_back(screen);
    current_ = this;
    SetTimer(nullptr, 0, 150, &AnsweringUi::answerNow);
    return real_.showScreen(screen);
  }
  bool hasWindow() const override { return real_.hasWindow(); }
  BootstrapperResult attemptWithWindow(const std::function<BootstrapperResult()>& attempt) override {
    // Recorded here because no Screen is passed in for the installing stage, yet the tests compare
    // the full sequence.
    shown.emplace_back(std::in_place_type<InstallingScreen>);
    current_ = this;
    SetTimer(nullptr, 0, 600, &AnsweringUi::pictureOnly);
    return real_.attemptWithWindow(attempt);
  }
  bool messageBox(Box box, const std::string& text) override { return real_.messageBox(box, text); }
  void destroyWindow() override { real_.destroyWindow(); }

 private:
  // Pictures are numbered by the screens recorded so far: with the tag "usable", the question
  // becomes flow-usable-1.png and the installing screen flow-usable-2.png. An empty surface has
  // nothing to save.
  void save() {
    const auto& s = real_.window().surface();
    if (s.pixels().empty()) return;
    test::savePremultipliedPng(s.pixels(), s.width(), s.height(),
                               test::windowsPath(test::artifactsDir("prereq") + "/flow-" + tag_ + "-" +
                                                 std::to_string(shown.size()) + ".png"));
  }
  static void CALLBACK answerNow(HWND, UINT, UINT_PTR id, DWORD) {
    // Windows timers repeat, so without this each further tick would use up another answer.
    KillTimer(nullptr, id);
    AnsweringUi& self = *current_;
    self.save();
    // With no answer left the window is closed, so an unexpected extra screen ends the flow and
    // fails the comparison instead of hanging the test.
    if (self.answers.empty()) {
      PostMessageW(self.real_.window().handle(), WM_CLOSE, 0, 0);
      return;
    }
    Answer a = std::move(self.answers.front());
    self.answers.pop_front();
    if (a.before) a.before();
    PostMessageW(self.real_.window().handle(), WM_KEYDOWN, a.key, 0);
  }
  static void CALLBACK pictureOnly(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    current_->save();
  }
  // A timer callback gets no user pointer, so the active object is found through this static. It
  // is set before each timer starts, which supports one active AnsweringUi at a time.
  static inline AnsweringUi* current_ = nullptr;
  WindowPrerequisiteUi& real_;
  std::string tag_;
};

class PrerequisiteFlowWin : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::prereqAssets().complete());
    bootstrapper = test::readWholeFile(test::windowsPath(TESMARIND_STANDIN_BOOTSTRAPPER));
    ASSERT_FALSE(bootstrapper.empty());
    // Cleared before and after each test, so a record left by an earlier run cannot count as a
    // successful install.
    forgetRuntime();
    const std::string root = test::hostBuildDir() + "/prereq-flow";
    base = test::windowsPath(root + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The folder is named after the test and survives it, so old log lines and work folders must
    // go before anything is counted.
    std::filesystem::remove_all(std::filesystem::path(toWide(base)));
    std::filesystem::create_directories(std::filesystem::path(toWide(base)));
    log = base + "\\standin.log";
    setEnv(L"TESMARIND_STANDIN_LOG", log);
    standIn("120.0.2210.91", 0);
    setEnv(L"TESMARIND_STANDIN_DELAY_MS", "1200");  // long enough to see the animation
  }
  void TearDown() override {
    forgetRuntime();
    // The environment belongs to the whole process, so settings left behind would reach later
    // tests.
    for (auto name : {L"TESMARIND_STANDIN_LOG", L"TESMARIND_STANDIN_PV", L"TESMARIND_STANDIN_EXIT",
                      L"TESMARIND_STANDIN_DELAY_MS", L"TESMARIND_STANDIN_LOCATION"})
      SetEnvironmentVariableW(name, nullptr);
  }
  // Sets the version to register and the exit code separately, so a test can pair success with no
  // usable version. The tests pass "-" for an attempt that leaves the runtime missing.
  static void standIn(const std::string& pv, std::uint32_t exitCode) {
    setEnv(L"TESMARIND_STANDIN_PV", pv);
    setEnv(L"TESMARIND_STANDIN_EXIT", std::to_string(exitCode));
  }
  // The work folder's parent is a parameter apart from the fixture's own folder, so a test can
  // pass a path in which no folder can be made.
  PrerequisiteOutcome run(const WebView2Status& initial, AnsweringUi& ui, const std::string& workBase) {
    const auto files = buildWorkFileAccess();
    const auto runner = buildProgramRunner();
    const WinRegistryAccess registry;
    return runPrerequisiteFlow(
        initial, UiLanguage::English, ui, [&] { return runBootstrapper(*files, *runner, workBase, bootstrapper); },
        [&] { return detectWebView2(registry); });
  }
  std::vector<std::string> runs() const {
    std::ifstream in(std::filesystem::path(toWide(log)));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Looks only at direct children of the test's folder; the log beside them does not match the
  // prefix.
  bool workFoldersLeft() const {
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(toWide(base))))
      if (e.path().filename().string().starts_with("TesmarindSetup-")) return true;
    return false;
  }

  std::vector<std::byte> bootstrapper;
  std::string base, log;
  WindowPrerequisiteUi real{UiLanguage::English, test::prereqAssets().view()};
};

TEST_F(PrerequisiteFlowWin, MissingThenInstalledThenUsable) {
  AnsweringUi ui(real, "usable");
  ui.answers = {{VK_RETURN, nullptr}};
  EXPECT_EQ(run(WebView2Missing{}, ui, base), PrerequisiteOutcome::Usable);
  EXPECT_EQ(ui.shown, (std::vector<Screen>{MissingScreen{}, InstallingScreen{}}));
  const auto lines = runs();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].find("\\TesmarindSetup-") != std::string::npos) << lines[0];
  // The closing quote shows that the program path was quoted on the command line, with the
  // switches after it.
  EXPECT_TRUE(lines[0].ends_with("MicrosoftEdgeWebview2Setup.exe\" /silent /install")) << lines[0];
  EXPECT_FALSE(workFoldersLeft());
  EXPECT_EQ(detectWebView2(WinRegistryAccess{}), WebView2Status{WebView2Usable{}});
  EXPECT_FALSE(real.hasWindow());  // destroyed before start-up goes on
}

TEST_F(PrerequisiteFlowWin, FailuresShowTheirScreens) {
  struct Case {
    const char* tag;
    const char* pv;
    std::uint32_t code;
    Screen expected;
  };
  const Case cases[] = {
      {"exit-1603", "-", 1603, InstallerFailedScreen{1603}},
      {"not-registered", "-", 0, NotRegisteredScreen{}},
      {"still-outdated", "91.0.864.59", 0, StillOutdatedScreen{{91, 0, 864, 59}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    // The cases share one fixture, so the version registered by one must be gone before the next.
    // The log is kept, which is why three runs are expected at the end.
    forgetRuntime();
    standIn(c.pv, c.code);
    AnsweringUi ui(real, c.tag);
    ui.answers = {{VK_RETURN, nullptr}, {VK_ESCAPE, nullptr}};
    EXPECT_EQ(run(WebView2Outdated{{90, 0, 0, 0}}, ui, base), PrerequisiteOutcome::GaveUp);
    EXPECT_EQ(ui.shown, (std::vector<Screen>{OutdatedScreen{}, InstallingScreen{}, c.expected}));
  }
  EXPECT_EQ(runs().size(), 3u);
  EXPECT_FALSE(workFoldersLeft());
}

TEST_F(PrerequisiteFlowWin, RetryRunsAWholeNewAttempt) {
  standIn("-", 1603);
  AnsweringUi ui(real, "retry");
  ui.answers = {{VK_RETURN, nullptr}, {VK_RETURN, [] { standIn("131.0.2903.70", 0); }}};
  EXPECT_EQ(run(WebView2Missing{}, ui, base), PrerequisiteOutcome::Usable);
  EXPECT_EQ(ui.shown, (std::vector<Screen>{MissingScreen{}, InstallingScreen{}, InstallerFailedScreen{1603},
                                           InstallingScreen{}}));
  const auto lines = runs();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].substr(0, lines[0].find('|')), lines[1].substr(0, lines[1].find('|')));  // new folder
  EXPECT_FALSE(workFoldersLeft());
}

TEST_F(PrerequisiteFlowWin, TemporaryFolderRefusingFoldersRunsNothing) {
  // A file where the temporary folder should be: no folder can be made in it.
  const std::string notAFolder = base + "\\temp-is-a-file";
  // The stream is a temporary, so the file is written and closed by the end of this statement,
  // before the flow starts.
  std::ofstream(std::filesystem::path(toWide(notAFolder))) << "x";
  AnsweringUi ui(real, "not-run");
  ui.answers = {{VK_RETURN, nullptr}, {VK_ESCAPE, nullptr}};
  EXPECT_EQ(run(WebView2Missing{}, ui, notAFolder), PrerequisiteOutcome::GaveUp);
  EXPECT_EQ(ui.shown, (std::vector<Screen>{MissingScreen{}, InstallingScreen{}, NotRunScreen{}}));
  EXPECT_TRUE(runs().empty());
}

// Without a window (its carried files are unusable) message boxes ask instead;
// the attempt runs on the main thread.
TEST_F(PrerequisiteFlowWin, WithoutWindowMessageBoxesAsk) {
  standIn("-", 1603);
  setEnv(L"TESMARIND_STANDIN_DELAY_MS", "");
  std::atomic<bool> done{false};
  std::atomic<bool> gaveUp{false};
  const std::vector<std::string> keys = {"Return", "Escape"};  // OK, then Cancel on the failure
  std::thread driver([&] {
    // A loaded machine can take long to show a box, so the driver looks for as
    // long as the flow runs. Past its bound it closes every box left so the
    // flow still ends and the test fails with a reason, not at CTest's limit.
    const auto giveUpAt = std::chrono::steady_clock::now() + 150s;
    const auto late = [&] { return std::chrono::steady_clock::now() > giveUpAt; };
    for (const auto& key : keys) {
      HWND box = nullptr;
      while (!done && !late() && !(box = visibleWindowTitled(L"Tesmarind Launcher")))
        std::this_thread::sleep_for(250ms);
      if (!box) break;
      // A key that came before the box had the focus is lost: it is pressed
      // again while the same box stays up.
      const auto up = [&] { return IsWindow(box) && IsWindowVisible(box); };
      while (!done && !late() && up()) {
        std::this_thread::sleep_for(300ms);
        test::runOnHost("xdotool " + test::mousemoveToScreenCentre() + " sleep 0.2 key " + key);
        for (int i = 0; i < 20 && !done && up(); ++i) std::this_thread::sleep_for(250ms);
      }
    }
    // Past the bound, every box left is asked to close: a message box closed
    // so returns its Cancel (or its only) button, and the flow ends.
    while (!done) {
      if (late()) {
        gaveUp = true;
        if (HWND box = visibleWindowTitled(L"Tesmarind Launcher")) PostMessageW(box, WM_CLOSE, 0, 0);
      }
      std::this_thread::sleep_for(250ms);
    }
  });
  const std::vector<std::byte> broken(10, std::byte{1});
  const auto outcome =
      prerequisiteFlow(WebView2Missing{}, UiLanguage::English, base, PrereqAssets{broken, broken}, bootstrapper);
  done = true;
  driver.join();
  EXPECT_FALSE(gaveUp) << "a message box was not answered within 150 s; the driver closed it";
  EXPECT_EQ(outcome, PrerequisiteOutcome::GaveUp);
  EXPECT_EQ(runs().size(), 1u);  // OK ran one attempt, Cancel ended the flow
  EXPECT_FALSE(workFoldersLeft());
}

}  // namespace
}  // namespace tesmarind
