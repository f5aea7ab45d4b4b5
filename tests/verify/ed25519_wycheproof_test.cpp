// Every case of the Wycheproof Ed25519 set, held against our strict verifier.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "verify/ed25519_cases.hpp"

namespace tesmarind {
namespace {

TEST(Ed25519, WycheproofSet) {
  std::ifstream in(TESMARIND_SHARED_DIR "/testdata/wycheproof-ed25519.json");
  ASSERT_TRUE(in) << "testdata/wycheproof-ed25519.json is missing";
  const auto doc = nlohmann::json::parse(in);
  int cases = 0;
  for (const auto& group : doc.at("testGroups")) {
    const std::string key = group.at("publicKey").at("pk");
    for (const auto& t : group.at("tests")) {
      ++cases;
      const int id = t.at("tcId");
      const std::string sigHex = t.at("sig");
      const std::string result = t.at("result");
      SCOPED_TRACE("tcId " + std::to_string(id) + " " + std::string(t.at("comment")));
      // Wrong-length signatures never reach the verifier: the file reader refuses them first.
      Ed25519Verdict got = Ed25519Verdict::Mismatch;
      if (key.size() == 64 && sigHex.size() == 128) got = test::checkHex(key, std::string(t.at("msg")), sigHex);
      // Every expectation of this set agrees with the strict rule (S < L, canonical
      // points, no small order, cofactorless equation), so no case is overridden.
      EXPECT_EQ(got == Ed25519Verdict::Valid, result == "valid") << verdictName(got);
    }
  }
  EXPECT_EQ(cases, doc.at("numberOfTests").get<int>());
}

}  // namespace
}  // namespace tesmarind
