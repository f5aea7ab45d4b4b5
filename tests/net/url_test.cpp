/*
 * Runs the URL parser against the shared web platform test data, then checks refusal reasons and
 * the parts used to build a request. Each data case falls into one of three groups: counted and
 * compared in full, of another scheme and expected to be refused, or skipped because its host
 * needs IDNA. The counters are printed and compared at the end, so a single run lists all the
 * differences.
 */
#include "net/url.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "common/ascii.hpp"

namespace tesmarind {
namespace {

// The test data gives an empty string both for a missing query and for a bare "?", while the
// record keeps the two apart. The same holds for the fragment.
std::string search(const Url& u) { return u.query && !u.query->empty() ? "?" + *u.query : ""; }
std::string hash(const Url& u) { return u.fragment && !u.fragment->empty() ? "#" + *u.fragment : ""; }

// A percent sign counts too, since an escaped host can decode to non-ASCII bytes. The whole text
// is searched, not only the host.
bool mentionsNonAsciiHost(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80 || c == '%') return true;
  return asciiLowered(s).find("xn--") != std::string::npos;
}

// The shared URL test data: every case that must fail, or that yields an http
// or https URL with an ASCII host, must come out exactly as listed; every case
// yielding another scheme must be refused.
TEST(Url, WebPlatformTestData) {
  std::ifstream file(std::string(TESMARIND_SHARED_DIR) + "/testdata/wpt-urltestdata.json");
  ASSERT_TRUE(file) << "missing wpt-urltestdata.json";
  const auto cases = nlohmann::json::parse(file);
  int counted = 0, passed = 0, otherScheme = 0, refusedOther = 0, idna = 0;
  std::ostringstream failures;
  for (const auto& c : cases) {
    if (!c.is_object()) continue;  // comments
    const std::string input = c["input"];
    const bool hasBase = c.contains("base") && c["base"].is_string();
    const std::string baseText = hasBase ? c["base"].get<std::string>() : "";
    const bool expectFailure = c.contains("failure");
    const std::string protocol = expectFailure ? "" : c["protocol"].get<std::string>();

    std::optional<Url> base;
    // Starts as a failure, so a case whose base needs IDNA can end with that reason without its
    // input being parsed.
    Result<Url, UrlFailure> result = std::unexpected(UrlFailure::Invalid);
    if (hasBase) {
      auto b = parseUrlDetailed(baseText);
      if (b)
        base = *b;
      else if (b.error() == UrlFailure::NeedsIdna)
        result = std::unexpected(UrlFailure::NeedsIdna);
    }
    // Skipped only when the base needs IDNA. A base refused for another reason, such as its
    // scheme, leaves the pointer null, and the input must then stand on its own.
    if (!hasBase || base || result.error() != UrlFailure::NeedsIdna)
      result = parseUrlDetailed(input, base ? &*base : nullptr);

    // Cases expected to fail do not come here; they have no protocol and are counted below.
    if (!expectFailure && protocol != "http:" && protocol != "https:") {
      ++otherScheme;
      if (!result)
        ++refusedOther;
      else
        failures << "accepted other scheme: " << input << "\n";
      continue;
    }
    // The parser's own claim is not enough: the input or base must also show a non-ASCII, escaped
    // or "xn--" host. Otherwise a wrong NeedsIdna would drop out of the count unnoticed.
    if (!expectFailure && !result && result.error() == UrlFailure::NeedsIdna &&
        (mentionsNonAsciiHost(input) || mentionsNonAsciiHost(baseText))) {
      ++idna;
      continue;
    }
    ++counted;
    bool ok;
    if (expectFailure) {
      ok = !result;
    } else {
      // The data writes the protocol with its colon and a default port as an empty string, so both
      // are converted before comparing.
      ok = result && result->href() == c["href"] && result->scheme + ":" == protocol &&
           result->username == c["username"] && result->password == c["password"] && result->host == c["hostname"] &&
           (result->port ? std::to_string(*result->port) : "") == c["port"] && result->path == c["pathname"] &&
           search(*result) == c["search"] && hash(*result) == c["hash"];
    }
    if (ok) {
      ++passed;
    } else {
      failures << "input " << nlohmann::json(input).dump() << " base " << nlohmann::json(baseText).dump()
               << " expected " << (expectFailure ? "failure" : c["href"].get<std::string>()) << " got "
               << (result ? result->href() : "failure") << "\n";
    }
  }
  std::cout << "WPT URL data: " << passed << " passed of " << counted << " counted cases; " << refusedOther << " of "
            << otherScheme << " other-scheme cases refused; " << idna << " cases needing IDNA not counted\n";
  EXPECT_EQ(passed, counted) << failures.str();
  EXPECT_EQ(refusedOther, otherScheme) << failures.str();
  // Guards against a run that passes because nearly every case was skipped.
  EXPECT_GT(counted, 400);
}

TEST(Url, RefusalReasons) {
  EXPECT_EQ(parseUrlDetailed("ftp://example.com/").error(), UrlFailure::UnsupportedScheme);
  EXPECT_EQ(parseUrlDetailed("file:///c:/x").error(), UrlFailure::UnsupportedScheme);
  EXPECT_EQ(parseUrlDetailed("https://b\xC3\xBC"
                             "cher.example/")
                .error(),
            UrlFailure::NeedsIdna);
  EXPECT_EQ(parseUrlDetailed("https://xn--bcher-kva.example/").error(), UrlFailure::NeedsIdna);
  // The escapes decode to the same two bytes as the raw host above, so the reason must be the
  // same.
  EXPECT_EQ(parseUrlDetailed("https://%C3%BC.example/").error(), UrlFailure::NeedsIdna);
  EXPECT_EQ(parseUrlDetailed("https://exa mple.com/").error(), UrlFailure::Invalid);
  EXPECT_EQ(parseUrlDetailed("/relative/without/base").error(), UrlFailure::Invalid);
}

TEST(Url, RequestParts) {
  const auto u = parseUrl("HTTPS://Releases.Tesmarind.TEST:443/a/./b/../c?q=1#frag");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->host, "releases.tesmarind.test");
  // 443 is the default for https, so it is not stored; effectivePort() supplies it again.
  EXPECT_FALSE(u->port);
  EXPECT_EQ(u->effectivePort(), 443);
  // The path resolves step by step: "." is dropped and ".." removes "b", leaving "/a/c". The
  // fragment is not part of the request.
  EXPECT_EQ(u->pathAndQuery(), "/a/c?q=1");
  EXPECT_EQ(u->href(), "https://releases.tesmarind.test/a/c?q=1#frag");
  const auto h = parseUrl("http://[::1]:8080");
  ASSERT_TRUE(h);
  EXPECT_EQ(h->effectivePort(), 8080);
  EXPECT_EQ(h->host, "[::1]");
  // The serialised form parses back to the same record.
  EXPECT_EQ(parseUrl(u->href()), u);
}

}  // namespace
}  // namespace tesmarind
