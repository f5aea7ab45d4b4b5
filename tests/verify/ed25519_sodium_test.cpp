// Differential test against libsodium's crypto_sign_verify_detached: generated
// signatures, valid and damaged in the ways that matter (flipped bits, S + L,
// S with high bits, small-order R and keys, non-canonical and random
// encodings). Both verifiers are strict and cofactorless, so they must give
// the same yes or no on every case; no case is exempt.
#include <gtest/gtest.h>
#include <sodium.h>

#include <random>

#include "verify/ed25519_cases.hpp"

namespace tesmarind {
namespace {

using Bytes32 = std::array<std::uint8_t, 32>;

// The eight points of order dividing 8, then non-canonical encodings (y >= p).
const std::vector<Bytes32>& oddEncodings() {
  static const std::vector<Bytes32> list = [] {
    std::vector<Bytes32> out;
    for (std::string_view hex : {
             "0000000000000000000000000000000000000000000000000000000000000000",
             "0000000000000000000000000000000000000000000000000000000000000080",
             "0100000000000000000000000000000000000000000000000000000000000000",
             "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05",
             "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc85",
             "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a",
             "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac03fa",
             "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
         })
      out.push_back(test::fixedHex<32>(hex));
    // y = p + j for j = 0 .. 18 (the only values of y >= p), either sign of x.
    for (int j = 0; j < 19; ++j)
      for (const int sign : {0x00, 0x80}) {
        Bytes32 e;
        e.fill(0xFF);
        e[0] = static_cast<std::uint8_t>(0xED + j);
        e[31] = static_cast<std::uint8_t>(0x7F | sign);
        out.push_back(e);
      }
    return out;
  }();
  return list;
}

class Ed25519Sodium : public testing::TestWithParam<int> {};

TEST_P(Ed25519Sodium, AgreesOnGeneratedCases) {
  ASSERT_GE(sodium_init(), 0);
  constexpr int casesPerShard = 25000;
  std::mt19937_64 rng(0x7e5a000 + static_cast<std::uint64_t>(GetParam()));
  auto byte = [&] { return static_cast<std::uint8_t>(rng()); };
  int valid = 0;
  int disagreements = 0;
  for (int i = 0; i < casesPerShard; ++i) {
    Bytes32 seed;
    for (auto& b : seed) b = byte();
    Bytes32 pk;
    std::array<std::uint8_t, 64> sk;
    crypto_sign_seed_keypair(pk.data(), sk.data(), seed.data());
    std::vector<std::uint8_t> msg(rng() % 200);
    for (auto& b : msg) b = byte();
    std::array<std::uint8_t, 64> sig;
    crypto_sign_detached(sig.data(), nullptr, msg.data(), msg.size(), sk.data());

    const auto& odd = oddEncodings();
    const auto flip = [&](std::uint8_t* at, std::size_t bits) {
      const std::size_t bit = rng() % bits;
      at[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    };
    switch (i % 10) {
      case 0:
        break;  // valid
      case 1:
        msg.empty() ? msg.push_back(byte()) : flip(msg.data(), msg.size() * 8);
        break;
      case 2:
        flip(sig.data(), 256);
        break;  // R
      case 3:
        flip(sig.data() + 32, 256);
        break;  // S
      case 4:
        flip(pk.data(), 256);
        break;   // key
      case 5: {  // S + L, or high bits in S
        Bytes32 s;
        std::copy_n(sig.begin() + 32, 32, s.begin());
        s = rng() % 2 ? test::addOrder(s) : (s[31] |= static_cast<std::uint8_t>(0x10 << (rng() % 4)), s);
        std::copy_n(s.begin(), 32, sig.begin() + 32);
        break;
      }
      case 6:
        std::copy_n(odd[rng() % odd.size()].begin(), 32, sig.begin());
        break;  // R
      case 7:
        pk = odd[rng() % odd.size()];
        break;  // key
      case 8:
        for (auto& b : pk) b = byte();
        break;  // random key
      case 9:
        for (std::size_t k = 0; k < 32; ++k) sig[k] = byte();
        break;  // random R
    }
    const bool sodium = crypto_sign_verify_detached(sig.data(), msg.data(), msg.size(), pk.data()) == 0;
    const auto ours = ed25519Check(pk, msg, sig);
    valid += sodium ? 1 : 0;
    if (sodium != (ours == Ed25519Verdict::Valid) && ++disagreements <= 10)
      ADD_FAILURE() << "case " << i << " kind " << i % 10 << ": libsodium " << sodium << ", ours " << verdictName(ours)
                    << " key " << toHex(pk) << " sig " << toHex(sig);
  }
  EXPECT_EQ(disagreements, 0);
  // The valid share (one case in ten, plus lucky damage) shows the generator works.
  EXPECT_GE(valid, casesPerShard / 10);
}

// Four shards of 25,000 cases, so that the test runs in parallel.
INSTANTIATE_TEST_SUITE_P(Shards, Ed25519Sodium, testing::Range(0, 4));

}  // namespace
}  // namespace tesmarind
