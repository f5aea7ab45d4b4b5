// SHA-512 through our streaming interface on 256 MiB in 1 MiB updates (the
// download's pattern), against OpenSSL's one-shot EVP_Digest on the same bytes.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <vector>

#include "verify/sha512.hpp"

namespace {

constexpr std::size_t kTotal = 256u << 20;
constexpr std::size_t kPiece = 1u << 20;

// Filled on the first call, which both benchmarks make before timing starts; the buffer then stays
// allocated until exit.
const std::vector<std::uint8_t>& data() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> b(kTotal);
    // Keeps bits 24 to 31 of the product: index 0 gives 0x00, 1 gives 0x9E, 2 gives 0x3C.
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
    return b;
  }();
  return bytes;
}

void Sha512Ours256MiB(benchmark::State& state) {
  const auto& bytes = data();
  for (auto _ : state) {
    tesmarind::Sha512 hash;
    // Each piece is a full one because kTotal is a multiple of kPiece (256 pieces); with a
    // remainder, the last subspan would reach past the end, which is undefined.
    for (std::size_t at = 0; at < bytes.size(); at += kPiece) hash.update(std::span(bytes).subspan(at, kPiece));
    benchmark::DoNotOptimize(hash.finish());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
}
BENCHMARK(Sha512Ours256MiB)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void Sha512OpenSslEvp256MiB(benchmark::State& state) {
  const auto& bytes = data();
  std::array<unsigned char, 64> out{};
  for (auto _ : state) {
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), out.data(), &len, EVP_sha512(), nullptr);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
}
BENCHMARK(Sha512OpenSslEvp256MiB)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
