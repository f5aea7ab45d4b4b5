// Ed25519 checks shared by the native test and the Windows test: RFC 8032
// section 7.1 (tests 1, 2, 3 and SHA(abc)) and the strict rules on crafted
// inputs, so that both builds meet the same table.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "verify/ed25519.hpp"
#include "verify/hex.hpp"

namespace tesmarind::test {

struct Ed25519Case {
  std::string_view name;
  std::string_view publicKey;
  std::string_view message;  // hex
  std::string_view signature;
};

inline const std::vector<Ed25519Case>& rfc8032Cases() {
  static const std::vector<Ed25519Case> cases = {
      {"TEST 1", "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
       "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
      {"TEST 2", "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
       "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
      {"TEST 3", "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
       "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
      {"TEST SHA(abc)", "ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f",
       "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b58909351fc9ac90b3ecfdfbc7c66431e0303dca179c138ac17ad9bef1177331a704"},
  };
  return cases;
}

template <std::size_t N>
std::array<std::uint8_t, N> fixedHex(std::string_view hex) {
  const auto bytes = fromHex(hex).value();
  std::array<std::uint8_t, N> out{};
  EXPECT_EQ(bytes.size(), N) << hex;
  std::copy_n(bytes.begin(), std::min(N, bytes.size()), out.begin());
  return out;
}

inline Ed25519Verdict checkHex(std::string_view key, std::string_view messageHex, std::string_view sig) {
  const auto k = fixedHex<32>(key);
  const auto m = fromHex(messageHex).value();
  const auto s = fixedHex<64>(sig);
  return ed25519Check(k, m, s);
}

// L, little-endian: S + L has the same value modulo L but is not reduced.
inline std::array<std::uint8_t, 32> addOrder(std::array<std::uint8_t, 32> s) {
  const auto order = fixedHex<32>("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
  unsigned carry = 0;
  for (std::size_t i = 0; i < 32; ++i) {
    const unsigned t = s[i] + order[i] + carry;
    s[i] = static_cast<std::uint8_t>(t);
    carry = t >> 8;
  }
  return s;
}

inline void checkRfc8032AndStrictRules() {
  for (const auto& c : rfc8032Cases()) {
    SCOPED_TRACE(std::string(c.name));
    EXPECT_EQ(checkHex(c.publicKey, c.message, c.signature), Ed25519Verdict::Valid);
    // One flipped bit anywhere in the message, R or S breaks it.
    auto message = fromHex(c.message).value();
    message.push_back(0);
    EXPECT_NE(ed25519Check(fixedHex<32>(c.publicKey), message, fixedHex<64>(c.signature)), Ed25519Verdict::Valid);
    for (std::size_t bit : {0u, 255u, 256u, 500u}) {
      auto sig = fixedHex<64>(c.signature);
      sig[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
      EXPECT_NE(ed25519Check(fixedHex<32>(c.publicKey), fromHex(c.message).value(), sig), Ed25519Verdict::Valid)
          << bit;
    }
    // S + L is the same scalar, written unreduced: refused.
    auto sig = fixedHex<64>(c.signature);
    std::array<std::uint8_t, 32> s{};
    std::copy_n(sig.begin() + 32, 32, s.begin());
    s = addOrder(s);
    std::copy_n(s.begin(), 32, sig.begin() + 32);
    EXPECT_EQ(ed25519Check(fixedHex<32>(c.publicKey), fromHex(c.message).value(), sig), Ed25519Verdict::SNotReduced);
  }
  const auto& t1 = rfc8032Cases()[0];
  // The identity (small order) as key, and as R; y = p (non-canonical 0) as key;
  // y = 2 (x^2 has no root) as key; x = 0 with the sign bit set.
  EXPECT_EQ(checkHex("0100000000000000000000000000000000000000000000000000000000000000", "", t1.signature),
            Ed25519Verdict::KeySmallOrder);
  EXPECT_EQ(checkHex(t1.publicKey, "",
                     "0100000000000000000000000000000000000000000000000000000000000000"
                     "0000000000000000000000000000000000000000000000000000000000000000"),
            Ed25519Verdict::RSmallOrder);
  EXPECT_EQ(checkHex("edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", "", t1.signature),
            Ed25519Verdict::KeyNotAPoint);
  EXPECT_EQ(checkHex("0200000000000000000000000000000000000000000000000000000000000000", "", t1.signature),
            Ed25519Verdict::KeyNotAPoint);
  EXPECT_EQ(checkHex("0100000000000000000000000000000000000000000000000000000000000080", "", t1.signature),
            Ed25519Verdict::KeyNotAPoint);
}

}  // namespace tesmarind::test
