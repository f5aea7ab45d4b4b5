// sha512_file FILE: hashes FILE through our Sha512 interface in 1 MiB pieces
// and prints "<hex digest> <seconds spent hashing>". The time covers reading
// and hashing only, not process start (which under Wine is large).
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <vector>

#include "verify/hex.hpp"
#include "verify/sha512.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: sha512_file FILE\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "sha512_file: cannot read " << argv[1] << "\n";
    return 2;
  }
  std::vector<char> buffer(1u << 20);
  const auto start = std::chrono::steady_clock::now();
  tesmarind::Sha512 hash;
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    hash.update(std::as_bytes(std::span(buffer.data(), static_cast<std::size_t>(in.gcount()))));
  }
  const auto digest = hash.finish();
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  std::printf("%s %.3f\n", tesmarind::toHex(digest).c_str(), spent.count());
  return 0;
}
