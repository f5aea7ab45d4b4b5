// detectWebView2 against the real registry: Edge Update's records written
// where Edge Update writes them, read back through the Windows reader.
#include <gtest/gtest.h>

#include "procs/registry_access_win.hpp"
#include "support/registry_writer_win.hpp"
#include "wv2_window/webview2_detect.hpp"

namespace tesmarind {
namespace {

// The path leaves out the root on purpose: each test puts "Software\\" or "SOFTWARE\\" in front
// for the hive it writes to. Registry key names ignore case, so both spellings work.
const std::string client = "Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

class DetectWebView2Registry : public ::testing::Test {
 protected:
  // A record already present before the test would mix with the one it writes, so the fatal assert
  // stops the test before its body runs.
  void SetUp() override { ASSERT_EQ(detect(), WebView2Status{WebView2Missing{}}) << "prefix not clean"; }
  static WebView2Status detect() { return detectWebView2(WinRegistryAccess{}); }
  test::RegistryWriter writer;
};

TEST_F(DetectWebView2Registry, PerUserRecordAlone) {
  ASSERT_TRUE(writer.setString(HKEY_CURRENT_USER, "Software\\" + client, "pv", L"131.0.2903.70"));
  EXPECT_EQ(detect(), WebView2Status{WebView2Usable{}});
}

TEST_F(DetectWebView2Registry, ThirtyTwoBitMachineRecordIsReadThroughItsView) {
  ASSERT_TRUE(writer.setString(HKEY_LOCAL_MACHINE, "SOFTWARE\\" + client, "pv", L"91.0.864.59", KEY_WOW64_32KEY));
  EXPECT_EQ(detect(), WebView2Status(WebView2Outdated{{91, 0, 864, 59}}));
}

TEST_F(DetectWebView2Registry, HighestOfAllThreeCounts) {
  ASSERT_TRUE(writer.setString(HKEY_LOCAL_MACHINE, "SOFTWARE\\" + client, "pv", L"91.0.864.59", KEY_WOW64_32KEY));
  ASSERT_TRUE(writer.setString(HKEY_LOCAL_MACHINE, "SOFTWARE\\" + client, "pv", L"92.0.902.48"));
  EXPECT_EQ(detect(), WebView2Status(WebView2Outdated{{92, 0, 902, 48}}));
  ASSERT_TRUE(writer.setString(HKEY_CURRENT_USER, "Software\\" + client, "pv", L" 92.0.902.49 "));
  EXPECT_EQ(detect(), WebView2Status{WebView2Usable{}});
}

TEST_F(DetectWebView2Registry, NumberInsteadOfTextIsSkipped) {
  const DWORD number = 120;
  ASSERT_TRUE(writer.setRaw(HKEY_LOCAL_MACHINE, "SOFTWARE\\" + client, "pv", REG_DWORD, &number, sizeof number));
  // Missing parts count as zero, so "90.0" becomes 90.0.0.0.
  ASSERT_TRUE(writer.setString(HKEY_CURRENT_USER, "Software\\" + client, "pv", L"90.0"));
  EXPECT_EQ(detect(), WebView2Status(WebView2Outdated{{90, 0, 0, 0}}));
}

}  // namespace
}  // namespace tesmarind
