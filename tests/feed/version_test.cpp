/*
 * Checks the version rule, the ordering built on it and the release addresses that carry a
 * version, through plain calls with fixed strings.
 */
#include <gtest/gtest.h>

#include "feed/release_urls.hpp"
#include "feed/version.hpp"

namespace tesmarind {
namespace {

TEST(Version, TheRule) {
  for (std::string_view good : {"1.0.12", "0.0.0", "999999.0.1", "10.20.30"}) EXPECT_TRUE(isValidVersion(good)) << good;
  // 999999 is accepted above and 1000000, one more, is not. The last text begins with a digit from
  // outside ASCII, which must not count as one.
  for (std::string_view bad : {"", "1.0", "1.0.0.0", "1.02.0", "01.0.0", "v1.0.0", "1.0.0-beta", "1..0", "1.0.", ".1.0",
                               "1000000.0.0", "1.0.+1", "1.0. 1", "1.0.0\n", "١.0.0"})
    EXPECT_FALSE(isValidVersion(bad)) << bad;
  EXPECT_EQ(versionTriple("999999.0.12"), (std::array<std::uint32_t, 3>{999999, 0, 12}));
  EXPECT_EQ(versionTriple("1.02.0"), std::nullopt);
}

TEST(Version, OrderIsNumericAndInvalidSortsFirst) {
  // Text order would put "1.10.0" first, since '1' sorts before '9'; as numbers, 9 is below 10.
  EXPECT_TRUE(compareVersions("1.9.0", "1.10.0") < 0);
  EXPECT_TRUE(compareVersions("1.2.3", "2.0.0") < 0);
  EXPECT_TRUE(compareVersions("1.2.10", "1.2.9") > 0);
  EXPECT_TRUE(compareVersions("1.2.3", "1.2.3") == 0);
  EXPECT_TRUE(compareVersions("garbage", "0.0.0") < 0);
  EXPECT_TRUE(compareVersions("0.0.0", "1.0") > 0);
  // Two invalid versions compare equal although their texts differ, so a result of 0 does not
  // prove the same version.
  EXPECT_TRUE(compareVersions("x", "y") == 0);
}

TEST(ReleaseUrls, BuiltUnderTheBase) {
  const std::string base = "https://releases.tesmarind.test/tesmarind/launcher/releases";
  EXPECT_EQ(feedUrl(), base + "/latest/download/latest.yml");
  EXPECT_EQ(signatureUrl("1.2.3"), base + "/download/v1.2.3/latest.yml.sig");
  EXPECT_EQ(installerUrl("1.2.3", "setup-1.2.3.exe"), base + "/download/v1.2.3/setup-1.2.3.exe");
}

}  // namespace
}  // namespace tesmarind
