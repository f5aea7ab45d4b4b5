/*
 * Checks how version texts become four-part numbers and how those are ordered and printed. A table
 * of inputs states what the parser reads or refuses, and a second test compares values around the
 * minimum version.
 */
#include "wv2_window/runtime_version.hpp"

#include <gtest/gtest.h>

namespace tesmarind {
namespace {

// An empty optional means the text must be refused.
struct ParseCase {
  const char* text;
  std::optional<RuntimeVersion> expected;
};

class ParseRuntimeVersion : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseRuntimeVersion, ReadsOrRefuses) {
  const auto& c = GetParam();
  EXPECT_EQ(parseRuntimeVersion(c.text), c.expected) << "input: [" << c.text << "]";
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseRuntimeVersion,
    ::testing::Values(ParseCase{"120.0.2210.91", RuntimeVersion{120, 0, 2210, 91}},
                      ParseCase{" 120.0.2210.91 ", RuntimeVersion{120, 0, 2210, 91}},
                      ParseCase{"\t\xE3\x80\x80"
                                "120.0.2210.91\xC2\xA0\n",
                                RuntimeVersion{120, 0, 2210, 91}},
                      ParseCase{"+120.0.2210.91", RuntimeVersion{120, 0, 2210, 91}},
                      ParseCase{"120", RuntimeVersion{120, 0, 0, 0}}, ParseCase{"120.1", RuntimeVersion{120, 1, 0, 0}},
                      ParseCase{"0.0.0.1", RuntimeVersion{0, 0, 0, 1}},
                      ParseCase{"4294967295.0.0.0", RuntimeVersion{4294967295u, 0, 0, 0}},
                      ParseCase{"007.0.0.0", RuntimeVersion{7, 0, 0, 0}}, ParseCase{"120.0.2210.91.1", std::nullopt},
                      ParseCase{"120..1", std::nullopt}, ParseCase{"120.0.", std::nullopt},
                      ParseCase{".120", std::nullopt}, ParseCase{"v120.0", std::nullopt},
                      ParseCase{"-1.0.0.0", std::nullopt}, ParseCase{"+.1", std::nullopt}, ParseCase{"-", std::nullopt},
                      ParseCase{"++1", std::nullopt}, ParseCase{"1. 2", std::nullopt},
                      ParseCase{"4294967296.0.0.0", std::nullopt}, ParseCase{"99999999999999999999", std::nullopt},
                      ParseCase{"0.0.0.0", std::nullopt}, ParseCase{"0", std::nullopt}, ParseCase{"", std::nullopt},
                      ParseCase{"   ", std::nullopt},
                      ParseCase{"\xEF\xBC\x91.0", std::nullopt}));  // a full-width digit is not a digit

TEST(RuntimeVersion, OrdersLeftToRightAndPrintsDecimal) {
  // One below and one above the minimum in the last part show that the limit is exact.
  EXPECT_LT((RuntimeVersion{92, 0, 902, 48}), minimumRuntimeVersion);
  // An earlier part decides before later ones are looked at, however large those are.
  EXPECT_LT((RuntimeVersion{91, 999, 999, 999}), (RuntimeVersion{92, 0, 0, 0}));
  EXPECT_GT((RuntimeVersion{92, 0, 902, 50}), minimumRuntimeVersion);
  EXPECT_EQ(minimumRuntimeVersion.toString(), "92.0.902.49");
  EXPECT_EQ((RuntimeVersion{4294967295u, 0, 1, 2}).toString(), "4294967295.0.1.2");
}

}  // namespace
}  // namespace tesmarind
