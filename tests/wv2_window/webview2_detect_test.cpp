/*
 * Checks how the installed runtime is judged from up to three registry records. Each case fills a
 * fake registry, and detection must weigh the highest readable version against the minimum:
 * usable, outdated with that version, or missing when none can be read. A separate test covers
 * records in places that must not count.
 */
#include "wv2_window/webview2_detect.hpp"

#include <gtest/gtest.h>

#include "doubles/fake_registry.hpp"

namespace tesmarind {
namespace {

// The part of the path shared by all three places; each test puts the prefix for its hive in
// front.
constexpr const char* client = "Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// A null text means the record is not created at all, unlike a record whose text cannot be read.
struct DetectCase {
  const char* name;
  const char* wow32;    // HKLM SOFTWARE\WOW6432Node\...
  const char* machine;  // HKLM SOFTWARE\...
  const char* user;     // HKCU Software\...
  WebView2Status expected;
};

class DetectWebView2 : public ::testing::TestWithParam<DetectCase> {};

TEST_P(DetectWebView2, JudgesTheHighestOfAllThree) {
  const auto& c = GetParam();
  test::FakeRegistry reg;
  const std::string key = client;
  if (c.wow32) reg.set(InstallScope::AllUsers, "SOFTWARE\\WOW6432Node\\" + key, "pv", c.wow32);
  if (c.machine) reg.set(InstallScope::AllUsers, "SOFTWARE\\" + key, "pv", c.machine);
  if (c.user) reg.set(InstallScope::CurrentUser, "Software\\" + key, "pv", c.user);
  EXPECT_EQ(detectWebView2(reg), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DetectWebView2,
    ::testing::Values(
        DetectCase{"Nothing", nullptr, nullptr, nullptr, WebView2Missing{}},
        DetectCase{"OnlyPerUser", nullptr, nullptr, "131.0.2903.70", WebView2Usable{}},
        DetectCase{"OnlyWow32", "131.0.2903.70", nullptr, nullptr, WebView2Usable{}},
        DetectCase{"OnlyMachine", nullptr, "131.0.2903.70", nullptr, WebView2Usable{}},
        DetectCase{"FirstIsOldLaterIsNew", "91.0.864.59", nullptr, "120.0.2210.91", WebView2Usable{}},
        DetectCase{"FirstIsNewLaterIsOld", "120.0.2210.91", "91.0.864.59", "90.1", WebView2Usable{}},
        DetectCase{"AllJustBelow", "92.0.902.48", "92.0.902.48", "92.0.902.48", WebView2Outdated{{92, 0, 902, 48}}},
        DetectCase{"HighestOfOldOnes", "91.0.864.59", "92.0.902.48", "90", WebView2Outdated{{92, 0, 902, 48}}},
        DetectCase{"ExactMinimum", nullptr, "92.0.902.49", nullptr, WebView2Usable{}},
        DetectCase{"AllZero", "0.0.0.0", "0.0.0.0", "0.0.0.0", WebView2Missing{}},
        DetectCase{"PaddedIsRead", " 120.0.2210.91 ", nullptr, nullptr, WebView2Usable{}},
        DetectCase{"UnparsableSkipped", "120.0.2210.91.1", "v120.0", "91.0.1", WebView2Outdated{{91, 0, 1, 0}}},
        DetectCase{"AllUnparsable", "120..1", "120.0.", "-1.0.0.0", WebView2Missing{}},
        DetectCase{"TooBigSkipped", "4294967296.0.0.0", nullptr, "+120.0.2210.91", WebView2Usable{}}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST(DetectWebView2Keys, ReadsTheValuePvUnderTheClientKeyOnly) {
  test::FakeRegistry reg;
  // Right version, wrong value name or wrong hive: not a runtime record.
  reg.set(InstallScope::AllUsers, std::string("SOFTWARE\\") + client, "version", "131.0.0.0");
  // The 32-bit node counts only in the machine's hive, so this readable version under the user's
  // must be ignored.
  reg.set(InstallScope::CurrentUser, std::string("SOFTWARE\\WOW6432Node\\") + client, "pv", "131.0.0.0");
  EXPECT_EQ(detectWebView2(reg), WebView2Status{WebView2Missing{}});
}

}  // namespace
}  // namespace tesmarind
