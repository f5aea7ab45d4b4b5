/*
 * Checks the Base64 codec against known pairs in both directions, then feeds the decoder near-miss
 * texts that it must refuse outright.
 */
#include <gtest/gtest.h>

#include "verify/base64.hpp"

namespace tesmarind {
namespace {

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64, Rfc4648VectorsRoundTrip) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(encodeBase64(bytes(plain)), encoded);
    EXPECT_EQ(decodeBase64(encoded), bytes(plain)) << encoded;
  }
  // The first three bytes split into the six-bit values 62, 63, 62, 63, so both letters that
  // differ in the URL-safe alphabet appear: "+/+/".
  const std::vector<std::uint8_t> high = {0xFB, 0xFF, 0xBF, 0x00, 0x3E};
  EXPECT_EQ(encodeBase64(high), "+/+/AD4=");
  EXPECT_EQ(decodeBase64("+/+/AD4="), high);
}

TEST(Base64, RefusesAnythingButStrictPaddedStandardForm) {
  // The last entry gives its length, since a view built from the plain literal would stop at the
  // zero byte and test only "Zm".
  const std::string_view refused[] = {
      "Zg",
      "Zg=",
      "Zm8",
      "Zg===",
      "Z===",
      "====",  // missing or excess padding
      "Zg==Zg==",
      "Zm=v",
      "=Zm9",  // padding not at the very end
      "Zm9v ",
      " Zm9v",
      "Zm 9v",
      "Zm9v\n",
      "Zm9v\r\n",  // white space
      "-_8=",
      "Zm9v*A==",  // URL-safe and foreign letters
      "Zh==",
      "Zm9=",  // non-zero bits after the last byte
      std::string_view("Zm\0v", 4),
  };
  for (const std::string_view bad : refused) {
    EXPECT_EQ(decodeBase64(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace tesmarind
