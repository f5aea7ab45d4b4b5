/*
 * Runs the shared Ed25519 vectors and strict-rule checks as one test.
 */
#include "verify/ed25519_cases.hpp"

namespace tesmarind {
namespace {

TEST(Ed25519, Rfc8032VectorsAndStrictRules) { test::checkRfc8032AndStrictRules(); }

}  // namespace
}  // namespace tesmarind
