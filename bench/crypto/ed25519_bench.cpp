// One Ed25519 verification of a feed-sized message: ours against libsodium's
// crypto_sign_verify_detached on the same key, message and signature.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "verify/ed25519.hpp"

namespace {

struct Signed {
  std::array<std::uint8_t, 32> publicKey{};
  std::vector<std::uint8_t> message;
  std::array<std::uint8_t, 64> signature{};
};

// The static is built on the first call only, and both benchmarks call this before their timed
// loop, so key generation and signing are not measured and both verify the same bytes.
const Signed& sample() {
  static const Signed s = [] {
    // Returns 1 when the library is already set up, so only a negative value is a failure.
    if (sodium_init() < 0) std::abort();
    Signed out;
    // A fixed seed gives the same key pair, and so the same signature, in every run.
    std::array<std::uint8_t, 32> seed{};
    seed.fill(7);
    std::array<std::uint8_t, 64> secret{};
    crypto_sign_seed_keypair(out.publicKey.data(), secret.data(), seed.data());
    out.message.assign(400, 'y');  // about the size of a latest.yml
    crypto_sign_detached(out.signature.data(), nullptr, out.message.data(), out.message.size(), secret.data());
    return out;
  }();
  return s;
}

void Ed25519VerifyOurs(benchmark::State& state) {
  const auto& s = sample();
  for (auto _ : state) {
    const bool ok = tesmarind::ed25519Verify(s.publicKey, s.message, s.signature);
    // This does not leave the loop body by itself; the loop stops at its next iteration check.
    if (!ok) state.SkipWithError("our verifier refused a valid signature");
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(Ed25519VerifyOurs);

void Ed25519VerifyLibsodium(benchmark::State& state) {
  const auto& s = sample();
  for (auto _ : state) {
    const int r =
        crypto_sign_verify_detached(s.signature.data(), s.message.data(), s.message.size(), s.publicKey.data());
    if (r != 0) state.SkipWithError("libsodium refused a valid signature");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(Ed25519VerifyLibsodium);

}  // namespace
