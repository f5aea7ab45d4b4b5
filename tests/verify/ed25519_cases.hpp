// Ed25519 checks shared by the native test and the Windows test: RFC 8032
// section 7.1 (tests 1, 2, 3, 1024 and SHA(abc)) and the strict rules on crafted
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

// One row of the table: all fields but the name are hex text, and the views must point at storage
// that outlives the row, as string literals do.
struct Ed25519Case {
  std::string_view name;
  std::string_view publicKey;
  std::string_view message;  // hex
  std::string_view signature;
};

// The table is built on the first call and kept for the whole run, so the reference and its
// elements stay valid for callers. checkRfc8032AndStrictRules takes row 0 for its crafted inputs,
// so TEST 1 with its empty message must stay first.
inline const std::vector<Ed25519Case>& rfc8032Cases() {
  static const std::vector<Ed25519Case> cases = {
      {"TEST 1", "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
       "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe2"
       "4655141438e7a100b"},
      {"TEST 2", "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
       "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302ae"
       "eb00d291612bb0c00"},
      {"TEST 3", "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
       "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28"
       "dc027beceea1ec40a"},
      {"TEST 1024", "278117fc144c72340f67d0f2316e8386ceffbf2b2428c9c51fef7c597f1d426e",
       // 1023 bytes
       "08b8b2b733424243760fe426a4b54908632110a66c2f6591eabd3345e3e4eb98fa6e264bf09efe12ee50f8f54e9f77b1e355f6c50544e23"
       "fb1433ddf73be84d8"
       "79de7c0046dc4996d9e773f4bc9efe5738829adb26c81b37c93a1b270b20329d658675fc6ea534e0810a4432826bf58c941efb65d57a338"
       "bbd2e26640f89ffbc"
       "1a858efcb8550ee3a5e1998bd177e93a7363c344fe6b199ee5d02e82d522c4feba15452f80288a821a579116ec6dad2b3b310da903401aa"
       "62100ab5d1a36553e"
       "06203b33890cc9b832f79ef80560ccb9a39ce767967ed628c6ad573cb116dbefefd75499da96bd68a8a97b928a8bbc103b6621fcde2beca"
       "1231d206be6cd9ec7"
       "aff6f6c94fcd7204ed3455c68c83f4a41da4af2b74ef5c53f1d8ac70bdcb7ed185ce81bd84359d44254d95629e9855a94a7c1958d1f8ada"
       "5d0532ed8a5aa3fb2"
       "d17ba70eb6248e594e1a2297acbbb39d502f1a8c6eb6f1ce22b3de1a1f40cc24554119a831a9aad6079cad88425de6bde1a9187ebb6092c"
       "f67bf2b13fd65f270"
       "88d78b7e883c8759d2c4f5c65adb7553878ad575f9fad878e80a0c9ba63bcbcc2732e69485bbc9c90bfbd62481d9089beccf80cfe2df16a"
       "2cf65bd92dd597b07"
       "07e0917af48bbb75fed413d238f5555a7a569d80c3414a8d0859dc65a46128bab27af87a71314f318c782b23ebfe808b82b0ce26401d2e2"
       "2f04d83d1255dc51a"
       "ddd3b75a2b1ae0784504df543af8969be3ea7082ff7fc9888c144da2af58429ec96031dbcad3dad9af0dcbaaaf268cb8fcffead94f3c7ca"
       "495e056a9b47acdb7"
       "51fb73e666c6c655ade8297297d07ad1ba5e43f1bca32301651339e22904cc8c42f58c30c04aafdb038dda0847dd988dcda6f3bfd15c4b4"
       "c4525004aa06eeff8"
       "ca61783aacec57fb3d1f92b0fe2fd1a85f6724517b65e614ad6808d6f6ee34dff7310fdc82aebfd904b01e1dc54b2927094b2db68d6f903"
       "b68401adebf5a7e08"
       "d78ff4ef5d63653a65040cf9bfd4aca7984a74d37145986780fc0b16ac451649de6188a7dbdf191f64b5fc5e2ab47b57f7f7276cd419c17"
       "a3ca8e1b939ae49e4"
       "88acba6b965610b5480109c8b17b80e1b7b750dfc7598d5d5011fd2dcc5600a32ef5b52a1ecc820e308aa342721aac0943bf6686b64b257"
       "9376504ccc493d97e"
       "6aed3fb0f9cd71a43dd497f01f17c0e2cb3797aa2a2f256656168e6c496afc5fb93246f6b1116398a346f1a641f3b041e989f7914f90cc2"
       "c7fff357876e506b5"
       "0d334ba77c225bc307ba537152f3f1610e4eafe595f6d9d90d11faa933a15ef1369546868a7f3a45a96768d40fd9d03412c091c6315cf4f"
       "de7cb68606937380d"
       "b2eaaa707b4c4185c32eddcdd306705e4dc1ffc872eeee475a64dfac86aba41c0618983f8741c5ef68d3a101e8a3b8cac60c905c15fc910"
       "840b94c00a0b9d0",
       "0aab4c900501b3e24d7cdf4663326a3a87df5e4843b2cbdb67cbf6e460fec350aa5371b1508f9f4528ecea23c436d94b5e8fcd4f681e30a"
       "6ac00a9704a188a03"},
      {"TEST SHA(abc)", "ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80"
       "e2a9ac94fa54ca49f",
       "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b58909351fc9ac90b3ecfdfbc7c66431e0303dca179c138ac17"
       "ad9bef1177331a704"},
  };
  return cases;
}

// Turns hex into an array of exactly N bytes. A wrong length is reported with EXPECT_EQ, because
// ASSERT macros cannot be used in a function that returns a value, so the code after it must cope
// with any length.
template <std::size_t N>
std::array<std::uint8_t, N> fixedHex(std::string_view hex) {
  const auto bytes = fromHex(hex).value();
  std::array<std::uint8_t, N> out{};
  EXPECT_EQ(bytes.size(), N) << hex;
  // Copies the shorter of both lengths: too many bytes are cut off and too few leave zeros at the
  // end, so a bad constant never overruns either buffer.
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
    // Byte 0 is the lowest, so the carry moves upwards: 0x20 + 0xed = 0x10d stores 0x0d and
    // carries 1 into the next byte.
    const unsigned t = s[i] + order[i] + carry;
    s[i] = static_cast<std::uint8_t>(t);
    carry = t >> 8;
  }
  // The last carry is dropped without loss when S is reduced: S and L are both below 2^253, so the
  // sum is below 2^254 and fits 32 bytes.
  return s;
}

// Takes each vector as it stands first, which shows that key, message and signature belong
// together; the damaged copies that follow then differ from an accepted case in one place.
inline void checkRfc8032AndStrictRules() {
  for (const auto& c : rfc8032Cases()) {
    SCOPED_TRACE(std::string(c.name));
    EXPECT_EQ(checkHex(c.publicKey, c.message, c.signature), Ed25519Verdict::Valid);
    // One flipped bit anywhere in the message, R or S breaks it.
    auto message = fromHex(c.message).value();
    // Appending a zero byte changes the message even in TEST 1, whose message is empty and has no
    // bit to flip.
    message.push_back(0);
    EXPECT_NE(ed25519Check(fixedHex<32>(c.publicKey), message, fixedHex<64>(c.signature)), Ed25519Verdict::Valid);
    // Bits 0 and 255 are the ends of R, 256 and 500 lie in S. For 500 the byte is 500 / 8 = 62 and
    // the bit 500 % 8 = 4, so sig[62] is XORed with 0x10.
    for (std::size_t bit : {0u, 255u, 256u, 500u}) {
      auto sig = fixedHex<64>(c.signature);
      sig[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
      EXPECT_NE(ed25519Check(fixedHex<32>(c.publicKey), fromHex(c.message).value(), sig), Ed25519Verdict::Valid) << bit;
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
  // S is zero here and thus reduced, and the key is the good one of TEST 1, so R alone can be the
  // cause.
  EXPECT_EQ(checkHex(t1.publicKey, "",
                     "0100000000000000000000000000000000000000000000000000000000000000"
                     "0000000000000000000000000000000000000000000000000000000000000000"),
            Ed25519Verdict::RSmallOrder);
  // Read modulo p this would be y = 0, a point of order 4, yet the expected verdict is
  // KeyNotAPoint: the encoding has to be refused before the order counts.
  EXPECT_EQ(checkHex("edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", "", t1.signature),
            Ed25519Verdict::KeyNotAPoint);
  EXPECT_EQ(checkHex("0200000000000000000000000000000000000000000000000000000000000000", "", t1.signature),
            Ed25519Verdict::KeyNotAPoint);
  // Same y as the identity key above; just the top bit of the last byte differs, and the verdict
  // moves from KeySmallOrder to KeyNotAPoint.
  EXPECT_EQ(checkHex("0100000000000000000000000000000000000000000000000000000000000080", "", t1.signature),
            Ed25519Verdict::KeyNotAPoint);
}

}  // namespace tesmarind::test
