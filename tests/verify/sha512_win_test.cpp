// The same known answers through CNG under the Windows build.
#include "verify/sha512_cases.hpp"

namespace tesmarind {
namespace {

TEST(Sha512Cng, KnownAnswersWholeAndInPieces) { test::checkSha512KnownAnswers(); }

}  // namespace
}  // namespace tesmarind
