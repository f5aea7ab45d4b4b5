#include "verify/locked_file.hpp"

#include <vector>

#include "verify/sha512.hpp"

namespace tesmarind {

std::string text(const FileCheckError& e) {
  // One overload per error kind: a new alternative in the variant does not compile until it is
  // handled here.
  struct Visitor {
    std::string operator()(const filecheck::Locked& l) const { return debugForm("Locked", l.text); }
    std::string operator()(const filecheck::Read& r) const { return debugForm("Read", r.text); }
    std::string operator()(const filecheck::Checksum&) const { return "Checksum"; }
  };
  return std::visit(Visitor{}, e);
}

std::string_view errorKind(const FileCheckError& e) {
  return std::holds_alternative<filecheck::Checksum>(e) ? "checksum" : "disk";
}

std::string errorMessage(const FileCheckError& e) {
  return std::holds_alternative<filecheck::Checksum>(e) ? "sha512 checksum mismatch" : text(e);
}

Result<LockedFile, FileCheckError> verifyLockedFile(std::string_view path,
                                                    Result<std::unique_ptr<HeldFile>, std::string> held,
                                                    const std::array<std::uint8_t, 64>& expectedSha512) {
  if (!held) return std::unexpected(filecheck::Locked{std::move(held.error())});
  Sha512 digest;
  std::vector<std::byte> buffer(fileCheckReadSize);
  for (;;) {
    auto n = (*held)->read(buffer);
    // Returning drops the handle, which closes it.
    if (!n) return std::unexpected(filecheck::Read{std::move(n.error())});
    if (*n == 0) break;
    // A read may fill only part of the buffer; the rest holds stale bytes and must stay out of the
    // hash.
    digest.update(std::span<const std::byte>(buffer.data(), *n));
  }
  if (digest.finish() != expectedSha512) return std::unexpected(filecheck::Checksum{});
  return LockedFile(std::string(path), std::move(*held));
}

}  // namespace tesmarind
