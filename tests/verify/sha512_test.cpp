/*
 * Runs the shared SHA-512 known answers and checks that a half-fed hash can be moved and finished
 * correctly.
 */
#include "verify/sha512_cases.hpp"

namespace tesmarind {
namespace {

TEST(Sha512, KnownAnswersWholeAndInPieces) { test::checkSha512KnownAnswers(); }

TEST(Sha512, MovedHashKeepsItsState) {
  Sha512 a;
  a.update(test::bytesOf("ab"));
  Sha512 b = std::move(a);
  b.update(test::bytesOf("c"));
  EXPECT_EQ(b.finish(), sha512Of(test::bytesOf("abc")));
}

}  // namespace
}  // namespace tesmarind
