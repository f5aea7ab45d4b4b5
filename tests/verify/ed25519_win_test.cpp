// The same vectors through the Windows build (its SHA-512 is CNG's).
#include "verify/ed25519_cases.hpp"

namespace tesmarind {
namespace {

TEST(Ed25519Win, Rfc8032VectorsAndStrictRules) { test::checkRfc8032AndStrictRules(); }

}  // namespace
}  // namespace tesmarind
