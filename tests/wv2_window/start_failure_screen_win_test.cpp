// reportStartFailure in a program of its own (it ends its process): Retry
// starts exactly one new instance and Close none, with exit code 1 either
// way, on the window and on the message box that stands in for it.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "support/host_side_win.hpp"
#include "support/prereq_assets_win.hpp"

namespace tesmarind {
namespace {

using namespace std::chrono_literals;

struct Case {
  const char* name;
  bool window;
  const char* keys;
  int children;
};

class StartFailureScreen : public ::testing::TestWithParam<Case> {};

int countLines(const std::string& path, const std::string& what) {
  std::ifstream in(std::filesystem::path(toWide(path)));
  int n = 0;
  for (std::string line; std::getline(in, line);) n += line == what;
  return n;
}

TEST_P(StartFailureScreen, ExitsWithOneAndRestartsOnlyOnRetry) {
  const Case& c = GetParam();
  const std::string web = std::string(TESMARIND_SOURCE_DIR) + "/web";
  const std::string log = test::windowsPath(test::hostBuildDir() + "/probe-" + c.name + ".log");
  DeleteFileW(toWide(log).c_str());
  SetEnvironmentVariableW(L"TESMARIND_PROBE_LOG", toWide(log).c_str());
  SetEnvironmentVariableW(L"TESMARIND_PROBE_SPLASH",
                          c.window ? toWide(test::windowsPath(web + "/images/splash.png")).c_str() : L"");
  SetEnvironmentVariableW(L"TESMARIND_PROBE_FONT",
                          c.window ? toWide(test::windowsPath(web + "/fonts/Poppins-Medium.ttf")).c_str() : L"");
  SetEnvironmentVariableW(L"TESMARIND_PROBE_CHILD", nullptr);

  std::wstring line = L"\"" + toWide(test::windowsPath(TESMARIND_START_FAILURE_PROBE)) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  CloseHandle(pi.hThread);

  // Wait until the screen (or the box) shows, then answer with the pointer over it.
  bool shown = false;
  for (int i = 0; i < 60 && !shown; ++i) {
    shown = test::runOnHost("xdotool search --onlyvisible --name 'Tesmarind Launcher' >/dev/null") == 0;
    if (!shown) std::this_thread::sleep_for(250ms);
  }
  EXPECT_TRUE(shown);
  std::this_thread::sleep_for(300ms);
  test::runOnHost("xdotool " + test::mousemoveToScreenCentre() + " sleep 0.2 key --delay 100 " + std::string(c.keys));
  if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0) {
    TerminateProcess(pi.hProcess, 99);
    FAIL() << "the probe did not end";
  }
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  EXPECT_EQ(code, 1u);
  // A new instance logs itself at once; give it time to show up (or not).
  for (int i = 0; i < 40 && countLines(log, "child") < c.children; ++i) std::this_thread::sleep_for(100ms);
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(countLines(log, "parent"), 1);
  EXPECT_EQ(countLines(log, "child"), c.children);
}

INSTANTIATE_TEST_SUITE_P(Answers, StartFailureScreen,
                         ::testing::Values(Case{"window_retry", true, "Return", 1},
                                           Case{"window_close", true, "Escape", 0},
                                           Case{"box_retry", false, "Return", 1},
                                           Case{"box_cancel", false, "Escape", 0}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tesmarind
