// The file check: a written file is opened again so that other processes may
// only read it, hashed once more, and kept open while it is used, so the bytes
// that run are the bytes that were hashed. A LockedFile belongs to one thread
// at a time; it may be moved between threads.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "common/result.hpp"

namespace tesmarind {

// A file open for reading that nobody may write, rename or delete while this
// object lives (share mode: read only). Dropping it closes the handle.
class HeldFile {
 public:
  virtual ~HeldFile() = default;
  // Reads up to buffer.size() bytes; 0 at the end. Error: the system error text.
  virtual Result<std::size_t, std::string> read(std::span<std::byte> buffer) = 0;
};

namespace filecheck {
struct Locked {  // the file could not be opened as required
  std::string text;
  bool operator==(const Locked&) const = default;
};
struct Read {  // reading failed part-way
  std::string text;
  bool operator==(const Read&) const = default;
};
struct Checksum {  // the file's SHA-512 differs from the expected digest
  bool operator==(const Checksum&) const = default;
};
}  // namespace filecheck

using FileCheckError = std::variant<filecheck::Locked, filecheck::Read, filecheck::Checksum>;

// The debug form: Checksum, Locked("...") or Read("...") with the text escaped.
std::string text(const FileCheckError& e);

// What the page is told when the file check fails: the kind ("checksum" for
// Checksum, "disk" otherwise) and the message ("sha512 checksum mismatch", or
// the debug form).
std::string_view errorKind(const FileCheckError& e);
std::string errorMessage(const FileCheckError& e);

// A checked file: its path and the open handle that keeps it unchanged.
class LockedFile {
 public:
  LockedFile(std::string path, std::unique_ptr<HeldFile> handle) : path_(std::move(path)), handle_(std::move(handle)) {}
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::unique_ptr<HeldFile> handle_;
};

// The reads are 256 KiB: few system calls, little memory.
inline constexpr std::size_t fileCheckReadSize = 262144;

// Takes the outcome of opening `path` read-only (others may only read: the
// caller's file access does that), hashes all of it and compares with
// `expectedSha512`. A failed open is Locked with its text. On success the file
// stays open inside the LockedFile.
[[nodiscard]] Result<LockedFile, FileCheckError> verifyLockedFile(std::string_view path,
                                                                  Result<std::unique_ptr<HeldFile>, std::string> opened,
                                                                  const std::array<std::uint8_t, 64>& expectedSha512);

}  // namespace tesmarind
