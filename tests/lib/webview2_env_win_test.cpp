/*
 * Sets real variables in the test process, removes the WebView2 ones, and checks the result both
 * in this process and in a child that inherits its environment.
 */
#include "lib/webview2_env_win.hpp"

#include <windows.h>

#include <gtest/gtest.h>

namespace tesmarind {
namespace {

// Without a buffer the call returns the size needed, including the terminator, so a variable with
// an empty value still counts as set.
bool isSet(const wchar_t* name) { return GetEnvironmentVariableW(name, nullptr, 0) != 0; }

TEST(RemoveWebView2Variables, RemovesEveryFoldedMatchAndKeepsTheRest) {
  const wchar_t* removed[] = {L"WEBVIEW2_USER_DATA_FOLDER", L"webview2_additional_browser_arguments", L"WebView2_Foo",
                              L"WEBVIEW2_"};
  const wchar_t* kept[] = {L"XWEBVIEW2_FOO", L"WEBVIEW2", L"TESMARIND_KEEP"};
  for (auto* n : removed) ASSERT_TRUE(SetEnvironmentVariableW(n, L"C:\\elsewhere"));
  for (auto* n : kept) ASSERT_TRUE(SetEnvironmentVariableW(n, L"1"));

  ASSERT_TRUE(removeWebView2Variables().has_value());

  for (auto* n : removed) EXPECT_FALSE(isSet(n));
  for (auto* n : kept) EXPECT_TRUE(isSet(n));
  // A child process started now does not see them either.
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // Must be a writable array, because CreateProcessW may modify the command line. The child exits
  // with 3 if it still sees the variable.
  wchar_t cmd[] = L"cmd.exe /c if defined WEBVIEW2_USER_DATA_FOLDER (exit 3) else (exit 0)";
  ASSERT_TRUE(CreateProcessW(nullptr, cmd, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi));
  WaitForSingleObject(pi.hProcess, 30000);
  // Neither of the child's codes, so a failed query cannot pass for success.
  DWORD code = 99;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  EXPECT_EQ(code, 0u);
}

}  // namespace
}  // namespace tesmarind
