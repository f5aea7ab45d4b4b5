/*
 * Pins the exact message and the coarse kind of download errors through one table, where each row
 * goes through both text() and errorKind().
 */
#include "net/fetch_error.hpp"

#include <gtest/gtest.h>

namespace tesmarind {
namespace {

TEST(FetchError, TextsAndKinds) {
  struct Case {
    FetchError error;
    std::string text;
    // Empty for a cancelled download, which is not reported under a failure kind.
    std::optional<std::string> kind;
  };
  // Several variants share a kind: an HTTP status, a blocked request and a malformed feed are all
  // "network", while wrong size and wrong digest are both "checksum". An empty reason still keeps
  // its prefix, as in "blocked: ".
  const Case cases[] = {
      {fetch::Network{"no data for 60 s"}, "no data for 60 s", "network"},
      {fetch::Http{404}, "HTTP 404", "network"},
      {fetch::Blocked{""}, "blocked: ", "network"},
      {fetch::Blocked{"too many redirects"}, "blocked: too many redirects", "network"},
      {fetch::Feed{FeedMalformed{"version"}}, "latest.yml: Malformed(\"version\")", "network"},
      {fetch::Feed{FeedBadFile{}}, "latest.yml: BadFile", "network"},
      {fetch::Feed{FeedBadSize{}}, "latest.yml: BadSize", "network"},
      {fetch::Signature{SignatureMissing{}}, "latest.yml.sig is missing", "signature"},
      {fetch::Signature{SignatureMalformed{}}, "latest.yml.sig is malformed", "signature"},
      {fetch::Signature{SignatureUnknownKey{"other"}}, "latest.yml.sig names an unknown key: other", "signature"},
      {fetch::Signature{SignatureNotSigned{"testalt"}}, "latest.yml is not signed by the key \"testalt\"", "signature"},
      {fetch::SizeMismatch{10, 11}, "size mismatch: expected 10 bytes, got 11", "checksum"},
      {fetch::ChecksumMismatch{}, "sha512 checksum mismatch", "checksum"},
      {fetch::Disk{"full (os error 112)"}, "disk: full (os error 112)", "disk"},
      {fetch::Cancelled{}, "cancelled", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text(c.error), c.text);
    // The expected text names the failing row.
    EXPECT_EQ(errorKind(c.error), c.kind) << c.text;
  }
}

}  // namespace
}  // namespace tesmarind
