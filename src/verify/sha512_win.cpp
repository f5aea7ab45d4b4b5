// CNG's SHA-512 (BCRYPT_SHA512_ALGORITHM) for the Windows build. The algorithm
// provider is opened once per process and shared; each Sha512 owns one hash
// object, replaced by a fresh one after finish() (no reusable-hash flag, which
// older systems lack).
#include <windows.h>
#include <bcrypt.h>

#include <cstdlib>
#include <limits>

#include "common/handles_win.hpp"
#include "verify/sha512.hpp"

namespace tesmarind {
namespace {

BCRYPT_ALG_HANDLE sha512Provider() {
  // Thread-safe lazy init; the handle lives until the process ends.
  static const BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA512_ALGORITHM, nullptr, 0))) std::abort();
    return h;
  }();
  return provider;
}

}  // namespace

struct Sha512::Impl {
  UniqueCngHash hash;
  Impl() { start(); }
  void start() {
    if (!BCRYPT_SUCCESS(BCryptCreateHash(sha512Provider(), hash.put(), nullptr, 0, nullptr, 0, 0))) std::abort();
  }
};

Sha512::Sha512() : impl_(std::make_unique<Impl>()) {}
Sha512::~Sha512() = default;
Sha512::Sha512(Sha512&&) noexcept = default;
Sha512& Sha512::operator=(Sha512&&) noexcept = default;

void Sha512::update(std::span<const std::byte> data) {
  // BCryptHashData takes a ULONG length: feed large buffers in pieces.
  constexpr std::size_t maxPiece = std::numeric_limits<ULONG>::max() & ~std::size_t{0xFFFF};
  while (!data.empty()) {
    const std::size_t n = data.size() < maxPiece ? data.size() : maxPiece;
    auto* p = reinterpret_cast<PUCHAR>(const_cast<std::byte*>(data.data()));
    if (!BCRYPT_SUCCESS(BCryptHashData(impl_->hash.get(), p, static_cast<ULONG>(n), 0))) std::abort();
    data = data.subspan(n);
  }
}

std::array<std::uint8_t, 64> Sha512::finish() {
  std::array<std::uint8_t, 64> out{};
  if (!BCRYPT_SUCCESS(BCryptFinishHash(impl_->hash.get(), out.data(), static_cast<ULONG>(out.size()), 0))) std::abort();
  impl_->start();  // the finished hash goes first
  return out;
}

}  // namespace tesmarind
