#include "net/release_site.hpp"

#include <gtest/gtest.h>

namespace tesmarind {
namespace {

const ReleaseSite kSound{"https://releases.tesmarind.com/tesmarind/launcher/releases", "releases.tesmarind.com",
                         "dl.tesmarind.com"};

// The configuration's own tests (cmake/settings_tests.cmake) cover each rule's
// text through a refused configure; here the cases a configure cannot show
// quickly: what passes, and the difference between a test and a release build.
TEST(ReleaseSite, SoundSitesPassAndTestNamesOnlyInTestBuilds) {
  EXPECT_EQ(siteProblem(kSound, true), std::nullopt);
  EXPECT_EQ(siteProblem(builtInReleaseSite(), false), std::nullopt) << "the build's own settings";

  const ReleaseSite testSite{"https://releases.tesmarind.test/a/releases", "releases.tesmarind.test",
                             "dl.tesmarind.test"};
  EXPECT_EQ(siteProblem(testSite, false), std::nullopt);
  EXPECT_EQ(siteProblem(testSite, true),
            "TESMARIND_RELEASE_HOST: a release cannot use a name reserved for tests (it "
            "is 'releases.tesmarind.test')");
  // Reserved only as a whole label: "contest.com" is an ordinary name.
  ReleaseSite lookalike = kSound;
  lookalike.downloadDomain = "dl.contest.com";
  EXPECT_EQ(siteProblem(lookalike, true), std::nullopt);
  lookalike.downloadDomain = "cdn.example.com";
  EXPECT_EQ(siteProblem(lookalike, true),
            "TESMARIND_DOWNLOAD_DOMAIN: a release cannot use a name reserved for tests "
            "(it is 'cdn.example.com')");
}

TEST(ReleaseSite, BaseUrlRules) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://releases.tesmarind.com/releases", ""},
      {"https://releases.tesmarind.com", "must be https, without query or fragment, and end in /releases"},
      {"https://releases.tesmarind.com/releases#x", "must be https, without query or fragment, and end in /releases"},
      {"https://releases.tesmarind.com:443/releases", "must be on the release host releases.tesmarind.com"},
      {"https://releases.tesmarind.com//releases", "path must have no empty, '.' or '..' segment"},
      {"https://releases.tesmarind.com/./releases", "path must have no empty, '.' or '..' segment"},
  };
  for (const auto& [url, why] : cases) {
    ReleaseSite site = kSound;
    site.baseUrl = url;
    const auto problem = siteProblem(site, true);
    if (why.empty()) {
      EXPECT_EQ(problem, std::nullopt) << url;
    } else {
      ASSERT_TRUE(problem) << url;
      EXPECT_NE(problem->find(why), std::string::npos) << *problem;
    }
  }
}

}  // namespace
}  // namespace tesmarind
