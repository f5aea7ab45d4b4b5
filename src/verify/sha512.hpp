// Streaming SHA-512. The platform supplies the hash: CNG on Windows
// (sha512_win.cpp), OpenSSL in the Linux build (sha512_native.cpp).
// An object belongs to one thread at a time; separate objects are independent.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace tesmarind {

class Sha512 {
 public:
  Sha512();
  ~Sha512();
  Sha512(Sha512&&) noexcept;
  Sha512& operator=(Sha512&&) noexcept;
  Sha512(const Sha512&) = delete;
  Sha512& operator=(const Sha512&) = delete;

  void update(std::span<const std::byte> data);
  void update(std::span<const std::uint8_t> data) { update(std::as_bytes(data)); }
  // Ends the hash. The object then starts over, ready for a new message.
  std::array<std::uint8_t, 64> finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// One-shot digest of a whole buffer.
std::array<std::uint8_t, 64> sha512Of(std::span<const std::uint8_t> data);

}  // namespace tesmarind
