/*
 * Checks getChecked against a fake client: which URLs it accepts, how it follows redirects and how
 * it words a refusal. Outcomes are flattened to text, so a table row can name the expected result,
 * and the client's request list shows how far a chain got. A redirect target has to pass the same
 * host and scheme rules as the first URL, and a refused one is never requested.
 */
#include "net/checked_get.hpp"

#include <gtest/gtest.h>

#include "doubles/fake_http.hpp"

namespace tesmarind {
namespace {

using test::FakeHttp;
using test::FakeResponse;

const std::string kFeed = "https://releases.tesmarind.test/tesmarind/launcher/releases/latest/download/latest.yml";
const std::string kCdn = "https://objects.dl.tesmarind.test/file.exe";

// Success is shown as "200"; a failure is shown by the text of its error.
std::string outcome(const Result<HttpResponse, FetchError>& r) { return r ? "200" : text(r.error()); }

// URLs refused before any request is sent.
TEST(CheckedGet, RefusesUrlsWithoutSending) {
  // The refusal names the host alone, without user info or port, and nothing at all when the text
  // is no URL. A download host needs a label and a dot before "dl.tesmarind.test": neither the
  // bare domain nor "evil-dl.tesmarind.test" qualifies.
  const std::pair<std::string, std::string> cases[] = {
      {"http://releases.tesmarind.test/x", "blocked: releases.tesmarind.test"},
      {"https://user@releases.tesmarind.test/x", "blocked: releases.tesmarind.test"},
      {"https://:pw@releases.tesmarind.test/x", "blocked: releases.tesmarind.test"},
      {"https://releases.tesmarind.test:8443/x", "blocked: releases.tesmarind.test"},
      {"https://dl.tesmarind.test/x", "blocked: dl.tesmarind.test"},
      {"https://sub.releases.tesmarind.test/x", "blocked: sub.releases.tesmarind.test"},
      {"https://evil-dl.tesmarind.test/x", "blocked: evil-dl.tesmarind.test"},
      {"https://objects.dl.tesmarind.test.evil.example/x", "blocked: objects.dl.tesmarind.test.evil.example"},
      {"wss://releases.tesmarind.test/x", "blocked: releases.tesmarind.test"},
      {"not a url", "blocked: "},
  };
  for (const auto& [url, expected] : cases) {
    FakeHttp http;
    EXPECT_EQ(outcome(getChecked(http, url)), expected) << url;
    // Being refused is not enough: the check has to come before the client is asked.
    EXPECT_TRUE(http.requests().empty()) << url;
  }
}

TEST(CheckedGet, AcceptsNormalisedAllowedHosts) {
  FakeHttp http;
  http.on(kFeed, FakeResponse::ok("feed"));
  http.on(kCdn, FakeResponse::ok("exe"));
  // Written port 443 and upper case are the same URL once normalised.
  EXPECT_EQ(outcome(getChecked(
                http, "HTTPS://Releases.Tesmarind.Test:443/tesmarind/launcher/releases/latest/download/latest.yml")),
            "200");
  EXPECT_EQ(outcome(getChecked(http, kCdn)), "200");
  // The client sees the normalised form: lower-case scheme and host, and no default port.
  EXPECT_EQ(http.requests(), (std::vector<std::string>{kFeed, kCdn}));
}

TEST(CheckedGet, Redirects) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, FakeResponse>> routes;
    std::string expected;
    std::vector<std::string> requests;
  };
  // "other/path" resolved against kFeed: the last segment, "latest.yml", is replaced and the
  // directories before it stay.
  const std::string rel = "https://releases.tesmarind.test/tesmarind/launcher/releases/latest/download/other/path";
  // Each row gives the fake's routes, the outcome and the exact requests. The codes 301, 302, 303,
  // 307 and 308 are followed; 300 is reported as an HTTP error even with a location, as are 304
  // and 206. A refused target leaves kFeed as the single request.
  const Case cases[] = {
      {"to a download subdomain",
       {{kFeed, FakeResponse::redirect(302, kCdn)}, {kCdn, FakeResponse::ok("x")}},
       "200",
       {kFeed, kCdn}},
      {"to another host",
       {{kFeed, FakeResponse::redirect(301, "https://evil.example/x")}},
       "blocked: evil.example",
       {kFeed}},
      {"to plain http on an allowed host",
       {{kFeed, FakeResponse::redirect(307, "http://objects.dl.tesmarind.test/x")}},
       "blocked: objects.dl.tesmarind.test",
       {kFeed}},
      {"relative location",
       {{kFeed, FakeResponse::redirect(303, "other/path")}, {rel, FakeResponse::ok("x")}},
       "200",
       {kFeed, rel}},
      {"host-relative location",
       {{kFeed, FakeResponse::redirect(308, "//objects.dl.tesmarind.test/file.exe")}, {kCdn, FakeResponse::ok("x")}},
       "200",
       {kFeed, kCdn}},
      {"302 without location", {{kFeed, FakeResponse::redirect(302, std::nullopt)}}, "HTTP 302", {kFeed}},
      {"unusable location", {{kFeed, FakeResponse::redirect(302, "https://[::1")}}, "blocked: location", {kFeed}},
      // Valid URLs the client cannot follow are named by their host.
      {"to another scheme",
       {{kFeed, FakeResponse::redirect(302, "gopher://Evil.example:70/x")}},
       "blocked: evil.example",
       {kFeed}},
      {"to a scheme with user info",
       {{kFeed, FakeResponse::redirect(302, "sftp://me@evil.example/x")}},
       "blocked: evil.example",
       {kFeed}},
      {"to a scheme without a host",
       {{kFeed, FakeResponse::redirect(302, "mailto:me@evil.example")}},
       "blocked: ",
       {kFeed}},
      {"to a non-ASCII host",
       {{kFeed, FakeResponse::redirect(302,
                                       "https://B\xC3\xBC"
                                       "cher.example/x")}},
       "blocked: b\xC3\xBC"
       "cher.example",
       {kFeed}},
      {"to a non-ASCII download subdomain",
       {{kFeed, FakeResponse::redirect(302, "//\xC3\xBC.dl.tesmarind.test/x")}},
       "blocked: \xC3\xBC.dl.tesmarind.test",
       {kFeed}},
      {"to an ACE host",
       {{kFeed, FakeResponse::redirect(302, "https://xn--bcher-kva.example/x")}},
       "blocked: xn--bcher-kva.example",
       {kFeed}},
      {"another scheme, no URL",
       {{kFeed, FakeResponse::redirect(302, "gopher://ho st/x")}},
       "blocked: location",
       {kFeed}},
      {"304", {{kFeed, FakeResponse::withStatus(304)}}, "HTTP 304", {kFeed}},
      {"206", {{kFeed, FakeResponse::withStatus(206)}}, "HTTP 206", {kFeed}},
      {"300 with location", {{kFeed, FakeResponse::redirect(300, kCdn)}}, "HTTP 300", {kFeed}},
      {"404", {{kFeed, FakeResponse::withStatus(404)}}, "HTTP 404", {kFeed}},
  };
  for (const auto& c : cases) {
    // A fresh client per case, so that probe(i) belongs to the case's own request i.
    FakeHttp http;
    for (const auto& [url, response] : c.routes) http.on(url, response);
    EXPECT_EQ(outcome(getChecked(http, kFeed)), c.expected) << c.name;
    EXPECT_EQ(http.requests(), c.requests) << c.name;
    // Neither a redirect's body nor an error's body is read.
    for (std::size_t i = 0; i + 1 < c.requests.size(); ++i) {
      EXPECT_EQ(http.probe(i)->reads, 0u) << c.name;
      EXPECT_TRUE(http.probe(i)->dropped) << c.name;
    }
    // When the outcome is a failure, the last response is an error or a refused redirect, and its
    // body stays unread too.
    if (c.expected != "200" && !c.requests.empty()) {
      EXPECT_EQ(http.probe(c.requests.size() - 1)->reads, 0u) << c.name;
    }
  }
}

// A chain a/1 -> a/2 -> ... on the release host; `hops` redirects, then 200.
void chain(FakeHttp& http, int hops) {
  auto url = [](int i) { return "https://releases.tesmarind.test/a/" + std::to_string(i); };
  // Redirects lead from a/0 up to a/hops, so following the whole chain takes hops + 1 requests.
  for (int i = 0; i < hops; ++i) http.on(url(i), FakeResponse::redirect(302, url(i + 1)));
  http.on(url(hops), FakeResponse::ok("end"));
}

// Five redirects need the requests a/0 to a/5, which is six and still allowed. With six redirects
// the sixth response points to a/6, and that seventh request is refused without being sent.
TEST(CheckedGet, AtMostSixRequests) {
  {
    FakeHttp http;
    chain(http, 5);
    EXPECT_EQ(outcome(getChecked(http, "https://releases.tesmarind.test/a/0")), "200");
    EXPECT_EQ(http.requests().size(), 6u);
  }
  {
    FakeHttp http;
    chain(http, 6);
    EXPECT_EQ(outcome(getChecked(http, "https://releases.tesmarind.test/a/0")), "blocked: too many redirects");
    EXPECT_EQ(http.requests().size(), 6u);
  }
}

TEST(CheckedGet, NetworkErrorPassesThrough) {
  FakeHttp http;
  http.on(kFeed, FakeResponse::redirect(302, kCdn));
  // The failure comes on the second request, so the test also shows that an error after a redirect
  // keeps its own text.
  http.failOn(kCdn, "connection refused");
  EXPECT_EQ(outcome(getChecked(http, kFeed)), "connection refused");
}

}  // namespace
}  // namespace tesmarind
