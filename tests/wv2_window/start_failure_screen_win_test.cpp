// reportStartFailure in a program of its own (it ends its process): Retry
// starts exactly one new instance and Close none, with exit code 1 either
// way, on the window and on the message box that stands in for it.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "common/handles_win.hpp"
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

// The job's processes still running, by name, for a failure message.
std::string members(HANDLE job) {
  struct {
    JOBOBJECT_BASIC_PROCESS_ID_LIST list;
    ULONG_PTR more[15];
  } ids{};
  ids.list.NumberOfAssignedProcesses = 16;
  if (!QueryInformationJobObject(job, JobObjectBasicProcessIdList, &ids, sizeof ids, nullptr)) return "(no list)";
  std::string out;
  for (DWORD i = 0; i < ids.list.NumberOfProcessIdsInList; ++i) {
    wchar_t path[MAX_PATH] = L"?";
    DWORD size = MAX_PATH;
    if (const UniqueHandle h{
            OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(ids.list.ProcessIdList[i]))})
      QueryFullProcessImageNameW(h.get(), 0, path, &size);
    out += fromWide(path) + "; ";
  }
  return out;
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

  // The probe runs in a job of its own, which the instance Retry starts joins
  // too: once the probe has ended, the job's count of processes says for
  // certain whether a new instance was started, and its active count when
  // that instance is done (no time window to beat on a slow machine).
  // Wine starts the desktop's process (explorer.exe) for the first program of
  // a server that needs a desktop: asked for here, it starts outside the job.
  ASSERT_TRUE(GetDesktopWindow());
  const UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
  ASSERT_TRUE(job);
  std::wstring line = L"\"" + toWide(test::windowsPath(TESMARIND_START_FAILURE_PROBE)) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(
      CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &si, &pi));
  const UniqueHandle probe(pi.hProcess);
  const UniqueHandle probeThread(pi.hThread);
  ASSERT_TRUE(AssignProcessToJobObject(job.get(), probe.get()));
  ASSERT_NE(ResumeThread(probeThread.get()), static_cast<DWORD>(-1));

  // Wait until the screen (or the box) shows, then answer with the pointer over it.
  bool shown = false;
  for (int i = 0; i < 60 && !shown; ++i) {
    shown = test::runOnHost("xdotool search --onlyvisible --name 'Tesmarind Launcher' >/dev/null") == 0;
    if (!shown) std::this_thread::sleep_for(250ms);
  }
  EXPECT_TRUE(shown);
  std::this_thread::sleep_for(300ms);
  test::runOnHost("xdotool " + test::mousemoveToScreenCentre() + " sleep 0.2 key --delay 100 " + std::string(c.keys));
  if (WaitForSingleObject(probe.get(), 20000) != WAIT_OBJECT_0) {
    TerminateJobObject(job.get(), 99);
    FAIL() << "the probe did not end";
  }
  DWORD code = 0;
  GetExitCodeProcess(probe.get(), &code);
  EXPECT_EQ(code, 1u);
  // The probe started any new instance before it ended; that instance logs
  // itself and ends at once. The bound is only against a hang.
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(QueryInformationJobObject(job.get(), JobObjectBasicAccountingInformation, &info, sizeof info, nullptr));
    if (info.ActiveProcesses == 0) break;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(info.ActiveProcesses, 0u) << "the new instance did not end: " << members(job.get());
  EXPECT_EQ(info.TotalProcesses, static_cast<DWORD>(1 + c.children)) << members(job.get());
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
