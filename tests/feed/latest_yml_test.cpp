/*
 * Runs small feed texts through parseLatestYml and checks either the ReleaseInfo that comes back
 * or the exact error text. Two tables do most of the work: accepted variants that must all yield
 * the same version, digest and size, and refused feeds paired with their message. feed() builds
 * many of the inputs, and feedText() turns a result into a string that can be compared or shown.
 * The tests share only constants, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "feed/latest_yml.hpp"
#include "net/fetch_error.hpp"
#include "verify/base64.hpp"

namespace tesmarind {
namespace {

// Objects at namespace scope in one file are initialized from top to bottom, so each digest has to
// stay above the base64 made from it. 64 bytes is the length of a SHA-512 digest.
const std::vector<std::uint8_t> digest(64, 0xAB);
const std::string b64 = encodeBase64(digest);
const std::vector<std::uint8_t> otherDigest(64, 0xCD);
const std::string otherB64 = encodeBase64(otherDigest);

// A feed as release pipelines write it.
std::string feed(std::string version = "1.2.3", std::string file = "setup-1.2.3.exe", std::string size = "1234") {
  // The file name goes into both the entry's url and the path, so the two still match when a test
  // passes a bad name. Values are spliced in without quotes; a test that needs them passes its
  // own, as in 'setup 1.2.3.exe'.
  return "version: " + version + "\nfiles:\n  - url: " + file + "\n    sha512: " + b64 + "\n    size: " + size +
         "\npath: " + file + "\nsha512: " + b64 + "\nreleaseDate: '2026-12-01T10:00:00.000Z'\n";
}

// Success gives "ok", which equals no expected error, so a feed accepted by mistake shows up as a
// plain mismatch. error() is read only on failure.
std::string feedText(const Result<ReleaseInfo, FeedError>& r) {
  return r ? "ok" : text(FetchError{fetch::Feed{r.error()}});
}

TEST(LatestYml, ReadsATypicalFeed) {
  const auto r = parseLatestYml(feed());
  ASSERT_TRUE(r.has_value()) << feedText(r);
  EXPECT_EQ(r->version, "1.2.3");
  EXPECT_EQ(r->fileName, "setup-1.2.3.exe");
  EXPECT_EQ(r->size, 1234u);
  EXPECT_TRUE(std::equal(digest.begin(), digest.end(), r->sha512.begin()));
}

struct Accepted {
  std::string name;
  std::string text;
};

TEST(LatestYml, AcceptedVariants) {
  // The loop below expects size 5 and `digest` from each case, so values that must lose are made
  // different: otherB64 for the digest, 999 or 6 for the size.
  const std::string entry = "  - url: a-1.2.3.exe\n    sha512: " + b64 + "\n    size: 5\n";
  const std::vector<Accepted> cases = {
      {"CRLF line ends",
       "version: 1.2.3\r\nfiles:\r\n  - url: a-1.2.3.exe\r\n    size: 5\r\npath: a-1.2.3.exe\r\nsha512: " + b64},
      {"quoted values", "version: '1.2.3'\nfiles:\n  - url: \"a-1.2.3.exe\"\n    sha512: '" + b64 +
                            "'\n    size: \"5\"\npath: 'a-1.2.3.exe'\n"},
      {"comments and blank lines keep the list open",
       "version: 1.2.3\nfiles:\n\n# note\n  # indented note\n" + entry + "path: a-1.2.3.exe\n"},
      {"entry digest wins over the top-level one",
       "version: 1.2.3\nsha512: " + otherB64 + "\nfiles:\n" + entry + "path: a-1.2.3.exe\n"},
      {"top-level digest when the entry has none",
       "version: 1.2.3\nsha512: " + b64 + "\nfiles:\n  - url: a-1.2.3.exe\n    size: 5\npath: a-1.2.3.exe\n"},
      {"top-level size is ignored", "size: 999\nversion: 1.2.3\nfiles:\n" + entry + "path: a-1.2.3.exe\n"},
      {"first of two entries with the same url", "version: 1.2.3\nfiles:\n" + entry +
                                                     "  - url: a-1.2.3.exe\n    sha512: " + otherB64 +
                                                     "\n    size: 6\npath: a-1.2.3.exe\n"},
      {"a second files line continues the list",
       "version: 1.2.3\nfiles:\n  - url: other.exe\npath: a-1.2.3.exe\nfiles:\n" + entry},
      {"unknown keys in entries and trailing blanks",
       "version: 1.2.3  \nfiles:\n" + entry + "    blockMapSize: 77\npath: a-1.2.3.exe\u3000\n"},
      {"last line without a line end", "version: 1.2.3\nfiles:\n" + entry + "path: a-1.2.3.exe"},
      {"upper-case extension",
       "version: 1.2.3\nfiles:\n  - url: a-1.2.3.EXE\n    sha512: " + b64 + "\n    size: 5\npath: a-1.2.3.EXE\n"},
  };
  for (const auto& c : cases) {
    const auto r = parseLatestYml(c.text);
    // Ends the test at the first refused case, because the checks after it read through r, which
    // then holds no ReleaseInfo.
    ASSERT_TRUE(r.has_value()) << c.name << ": " << feedText(r);
    EXPECT_EQ(r->version, "1.2.3") << c.name;
    EXPECT_TRUE(std::equal(digest.begin(), digest.end(), r->sha512.begin())) << c.name;
    EXPECT_EQ(r->size, 5u) << c.name;
  }
}

struct Refused {
  std::string name;
  std::string text;
  std::string error;  // the FetchError text
};

TEST(LatestYml, RefusedFeeds) {
  // The entry has no digest of its own and relies on the top-level one. Behind a good version line
  // this makes a complete feed, so the cases that use it can fail only on their first line.
  const std::string tail = "files:\n  - url: a-1.2.3.exe\n    size: 5\npath: a-1.2.3.exe\nsha512: " + b64 + "\n";
  const std::string malformedLine = "latest.yml: Malformed(\"line\")";
  const std::string badFile = "latest.yml: BadFile";
  const auto withFile = [](const std::string& file) { return feed("1.2.3", file); };
  // Some feeds break several rules and so also pin which error is reported: "no path" lacks a size
  // and a digest too, yet expects "path". Among the sizes, 314572801 is a readable number over the
  // limit and expects BadSize, while 2^64 does not fit in 64 unsigned bits and expects Malformed,
  // like 12MB.
  const std::vector<Refused> cases = {
      {"empty", "", "latest.yml: Malformed(\"version\")"},
      {"byte-order mark joins the first key", "\xEF\xBB\xBFversion: 1.2.3\n" + tail,
       "latest.yml: Malformed(\"version\")"},
      {"trailing comment is part of the value", "version: 1.2.3 # newest\n" + tail,
       "latest.yml: Malformed(\"version\")"},
      {"only an opening quote", "version: '1.2.3\n" + tail, "latest.yml: Malformed(\"version\")"},
      {"bad version", "version: 1.02.3\n" + tail, "latest.yml: Malformed(\"version\")"},
      {"items indented by tabs", "version: 1.2.3\nfiles:\n\t- url: a-1.2.3.exe\n", malformedLine},
      {"items at column 0", "version: 1.2.3\nfiles:\n- url: a-1.2.3.exe\n", malformedLine},
      {"top-level line without a colon", "version: 1.2.3\njust words\n", malformedLine},
      {"key with a space", "release date: x\n", malformedLine},
      {"empty key", ": x\n", malformedLine},
      {"item field before any item", "version: 1.2.3\nfiles:\n    url: a-1.2.3.exe\n",
       "latest.yml: Malformed(\"files\")"},
      {"item without a pair", "version: 1.2.3\nfiles:\n  - just words\n", "latest.yml: Malformed(\"files\")"},
      {"no path", "version: 1.2.3\nfiles:\n  - url: a-1.2.3.exe\n", "latest.yml: Malformed(\"path\")"},
      {"no entry for the path", "version: 1.2.3\npath: a-1.2.3.exe\nfiles:\n  - url: b-1.2.3.exe\n    size: 5\n",
       "latest.yml: Malformed(\"files\")"},
      {"entry under a closed list", "version: 1.2.3\nfiles: none\n  - url: a-1.2.3.exe\npath: a-1.2.3.exe\n",
       "latest.yml: Malformed(\"files\")"},
      {"no digest", "version: 1.2.3\nfiles:\n  - url: a-1.2.3.exe\n    size: 5\npath: a-1.2.3.exe\n",
       "latest.yml: Malformed(\"sha512\")"},
      {"size 0", feed("1.2.3", "setup-1.2.3.exe", "0"), "latest.yml: BadSize"},
      {"size 300 MiB + 1", feed("1.2.3", "setup-1.2.3.exe", "314572801"), "latest.yml: BadSize"},
      {"size 2^64", feed("1.2.3", "setup-1.2.3.exe", "18446744073709551616"), "latest.yml: Malformed(\"size\")"},
      {"size 12MB", feed("1.2.3", "setup-1.2.3.exe", "12MB"), "latest.yml: Malformed(\"size\")"},
      {"negative size", feed("1.2.3", "setup-1.2.3.exe", "-5"), "latest.yml: Malformed(\"size\")"},
      {"no size", "version: 1.2.3\nfiles:\n  - url: a-1.2.3.exe\npath: a-1.2.3.exe\nsha512: " + b64 + "\n",
       "latest.yml: Malformed(\"size\")"},
      {"parent folder", withFile("../setup-1.2.3.exe"), badFile},
      {"leading dot", withFile(".setup-1.2.3.exe"), badFile},
      {"space", withFile("'setup 1.2.3.exe'"), badFile},
      {"not an exe", withFile("setup-1.2.3.msi"), badFile},
      {"other version", withFile("setup-1.2.4.exe"), badFile},
      {"double dot inside", withFile("setup-1.2.3..exe"), badFile},
      {"129 bytes", withFile(std::string(119, 'a') + "-1.2.3.exe"), badFile},
      {"non-ASCII letter", withFile("setüp-1.2.3.exe"), badFile},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(feedText(parseLatestYml(c.text)), c.error) << c.name;
  }
  // Digests: 63 and 65 bytes, and the padding left off.
  const std::string b63 = encodeBase64(std::vector<std::uint8_t>(63, 1));
  // 64 and 65 bytes both encode to 88 base64 characters, with two and one padding signs, so the
  // length of the text alone cannot tell them apart.
  const std::string b65 = encodeBase64(std::vector<std::uint8_t>(65, 1));
  for (const std::string& d : {b63, b65, b64.substr(0, b64.size() - 2), b64 + " x"}) {
    // There is no top-level sha512 here, so a bad entry digest has nothing to fall back on.
    const std::string text =
        "version: 1.2.3\nfiles:\n  - url: a-1.2.3.exe\n    sha512: " + d + "\n    size: 5\npath: a-1.2.3.exe\n";
    EXPECT_EQ(feedText(parseLatestYml(text)), "latest.yml: Malformed(\"sha512\")") << d;
  }
}

TEST(LatestYml, SizeAndNameLimits) {
  // The upper bound is inclusive: 300 * 1024 * 1024 = 314572800 passes, and one byte more is
  // refused above.
  EXPECT_EQ(parseLatestYml(feed("1.2.3", "setup-1.2.3.exe", "314572800"))->size, 314572800u);
  // "-1.2.3.exe" is 10 bytes, so 118 letters make 128, the longest name accepted; the refused case
  // has 119.
  const std::string name128 = std::string(118, 'a') + "-1.2.3.exe";
  ASSERT_EQ(name128.size(), 128u);
  EXPECT_EQ(parseLatestYml(feed("1.2.3", name128))->fileName, name128);
  EXPECT_TRUE(isAcceptableFileName("setup-1.2.3.EXE", "1.2.3"));
  EXPECT_FALSE(isAcceptableFileName(".exe", "1.2.3"));
}

}  // namespace
}  // namespace tesmarind
