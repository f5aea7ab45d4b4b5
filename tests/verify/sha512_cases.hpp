// SHA-512 known answers (FIPS 180-4 examples), shared by the native test and
// the Windows test so that both implementations meet the same table.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>
#include <string_view>

#include "support/bytes.hpp"
#include "verify/hex.hpp"
#include "verify/sha512.hpp"

namespace tesmarind::test {

struct Sha512Case {
  std::string message;
  std::string_view digestHex;
};

inline std::vector<Sha512Case> sha512Cases() {
  return {
      {"",
       "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a8"
       "1a538327af927da3e"},
      {"abc",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80"
       "e2a9ac94fa54ca49f"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrst"
       "u",
       "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd265"
       "45e96e55b874be909"},
      {std::string(1000000, 'a'),
       "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2"
       "e4eadb217ad8cc09b"},
  };
}

// Every case hashed whole, then fed in uneven pieces through one reused object:
// finish() must leave the object ready for the next message.
inline void checkSha512KnownAnswers() {
  Sha512 reused;
  for (const auto& c : sha512Cases()) {
    SCOPED_TRACE(c.message.substr(0, 16));
    EXPECT_EQ(toHex(sha512Of(bytesOf(c.message))), c.digestHex);
    std::string_view rest = c.message;
    for (std::size_t piece = 1; !rest.empty(); piece = piece * 3 + 1) {
      const auto n = std::min(piece, rest.size());
      reused.update(bytesOf(rest.substr(0, n)));
      rest.remove_prefix(n);
    }
    EXPECT_EQ(toHex(reused.finish()), c.digestHex);
  }
}

}  // namespace tesmarind::test
