/*
 * Drives the check of a signature file against the feed text, from layouts that pass to the
 * different kinds of refusal. Signatures are made on the spot with the test keys, and check()
 * verifies them with the list from trustedFeedKeys(), so the tests depend on that list holding the
 * same keys; the first test pins this. Refusals are compared by error value, so a case that fails
 * for the wrong reason is noticed.
 */
#include <gtest/gtest.h>

#include "net/fetch_error.hpp"
#include "support/test_keys.hpp"
#include "verify/base64.hpp"
#include "verify/feed_signature.hpp"

namespace tesmarind {
namespace {

using test::bytesOf;

// The signature covers these exact bytes, so a test must sign and check the same text unless a
// mismatch is wanted.
const std::string feed = "version: 1.2.3\nfiles:\n  - url: setup-1.2.3.exe\npath: setup-1.2.3.exe\n";

std::string primarySignature() { return encodeBase64(test::signWith(test::testKey("primary"), feed)); }

Result<void, SignatureError> check(std::string_view sigText, std::string_view feedText = feed) {
  return verifyFeedSignature(trustedFeedKeys(), bytesOf(feedText), sigText);
}

TEST(FeedSignature, TrustedKeysAreTheTestKeysInOrder) {
  const auto keys = trustedFeedKeys();
  // Stops the test here when the count is wrong, since the lines below index the list.
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].name, "testprime");
  EXPECT_EQ(keys[1].name, "testalt");
  EXPECT_EQ(keys[0].publicKey, publicKeyOf(test::testKey("primary")));
  EXPECT_EQ(keys[1].publicKey, publicKeyOf(test::testKey("secondary")));
}

TEST(FeedSignature, AcceptsTheLayoutsTheReaderAllows) {
  const std::string sig = primarySignature();
  // Passing takes more than a readable layout: the signature in each file is real and must also
  // verify against the feed.
  const std::vector<std::string> files = {
      "key: testprime\nsignature: " + sig + "\n",
      "signature: " + sig + "\nkey: testprime",                // reverse order, no final line end
      "key: testprime\r\nsignature: " + sig + "\r\n",          // CRLF
      "\n\nkey: testprime\n\r\n\nsignature: " + sig + "\n\n",  // blank lines
      "key:    testprime   \nsignature:  " + sig + " \t\n",    // extra spaces and a tab
      "key: testprime\nsignature: " + sig + "\r",              // "\r" ending the last line
  };
  for (const std::string& file : files) {
    EXPECT_TRUE(check(file).has_value()) << file;
  }
}

TEST(FeedSignature, MalformedFiles) {
  const std::string sig = primarySignature();
  // 63 and 65 bytes are sound Base64. 65 bytes even give 88 characters, as 64 do, so the text
  // length cannot tell them apart and the decoded length has to.
  const std::string sig63 = encodeBase64(std::vector<std::uint8_t>(63, 7));
  const std::string sig65 = encodeBase64(std::vector<std::uint8_t>(65, 7));
  const std::vector<std::string> files = {
      std::string(),
      "key: testprime\n",                                          // no signature
      "signature: " + sig + "\n",                                  // no key
      "key: testprime\nsignature: " + sig + "\n# comment\n",       // a third line
      "key: testprime\nkey: testprime\nsignature: " + sig + "\n",  // key twice
      "key: testprime\nsignature: " + sig + "\nversion: 1.2.3\n",
      "key:testprime\nsignature: " + sig + "\n",        // no space after the colon
      "Key: testprime\nsignature: " + sig + "\n",       // capital K
      "key: \nsignature: " + sig + "\n",                // empty name
      "key:  \t \nsignature: " + sig + "\n",            // blank name
      "abc\nkey: testprime\nsignature: " + sig + "\n",  // shorter than 5 bytes
      "key: testprime\nsignatur\n",                     // shorter than 11 bytes
      "key: testprime\nsignature:" + sig + "\n",
      "key: testprime\nsignature: " + sig.substr(0, 86) + "\n",  // "==" padding missing
      "key: testprime\nsignature: " + sig63 + "\n",              // 63 bytes
      "key: testprime\nsignature: " + sig65 + "\n",              // 65 bytes
      "key: nobody\nsignature: !!" + sig.substr(2) + "\n",       // bad Base64 beats unknown key
  };
  for (const std::string& file : files) {
    const auto r = check(file);
    ASSERT_FALSE(r.has_value()) << file;
    EXPECT_EQ(r.error(), SignatureError{SignatureMalformed{}}) << file;
    EXPECT_EQ(text(r.error()), "latest.yml.sig is malformed");
  }
}

// The signature is good, so the capitals alone cause the refusal, and the error carries the name
// as the file spells it.
TEST(FeedSignature, KeyNamesMatchExactly) {
  const auto r = check("key: TestPrime\nsignature: " + primarySignature() + "\n");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), SignatureError{SignatureUnknownKey{"TestPrime"}});
  EXPECT_EQ(text(r.error()), "latest.yml.sig names an unknown key: TestPrime");
}

TEST(FeedSignature, NotSignedCases) {
  // ASSERT_FALSE leaves just this lambda, so after a failed case the remaining ones still run.
  const auto notSigned = [](const Result<void, SignatureError>& r, const std::string& name) {
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), SignatureError{SignatureNotSigned{name}});
    EXPECT_EQ(text(r.error()), "latest.yml is not signed by the key \"" + name + "\"");
  };
  // The same feed with CRLF line ends is another message.
  std::string crlf;
  for (char c : feed) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  notSigned(check(test::signatureFileFor(feed), crlf), "testprime");
  // The backup key's signature is good under its own name only.
  EXPECT_TRUE(check(test::signatureFileFor(feed, "secondary")).has_value());
  // Signed with the secondary key but labelled testprime: the label picks the key, and the other
  // trusted key does not rescue it.
  notSigned(check(test::signatureFileFor(feed, "secondary", "testprime")), "testprime");
  // S + L: the same scalar, not reduced.
  auto sig = test::signWith(test::testKey("primary"), feed);
  unsigned carry = 0;
  const std::uint8_t order[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                  0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                  0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
  // S fills bytes 32 to 63, lowest byte first, hence the offset and the upward carry.
  for (std::size_t i = 0; i < 32; ++i) {
    const unsigned t = sig[32 + i] + order[i] + carry;
    sig[32 + i] = static_cast<std::uint8_t>(t);
    carry = t >> 8;
  }
  // Still 64 bytes in a well-formed file, so the error is SignatureNotSigned, not
  // SignatureMalformed.
  notSigned(check(formatSignatureFile("testprime", sig)), "testprime");
}

TEST(FeedSignature, OnlyTheFirstKeyOfTheNameIsTried) {
  const auto real = trustedFeedKeys();
  std::array<std::uint8_t, 32> notAPoint{};
  notAPoint[0] = 2;  // y = 2 has no x on the curve
  // Both entries share a name and the second would accept the signature, so a refusal shows that
  // the search ends at the first match.
  const std::vector<FeedKey> keys = {{"testprime", notAPoint}, real[0]};
  const auto r = verifyFeedSignature(keys, bytesOf(feed), test::signatureFileFor(feed));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), SignatureError{SignatureNotSigned{"testprime"}});
}

}  // namespace
}  // namespace tesmarind
