/*
 * Carries out the file port with Win32 handles. The access object opens a path once and moves the
 * handle into a write-only or read-only file object, which does its later I/O through that handle
 * and not through the path. File failures come back as system error text, and folder work is
 * passed on to the free functions.
 */
#include <windows.h>

#include <algorithm>

#include "common/handles_win.hpp"
#include "common/system_error.hpp"
#include "common/wide_win.hpp"
#include "net/work_file_access.hpp"

namespace tesmarind {
namespace {

std::string lastErrorText() { return systemErrorText(GetLastError()); }

// Reads and writes go in pieces a DWORD can count.
constexpr std::size_t largestIo = 1U << 30;

class WinTargetFile final : public TargetFile {
 public:
  explicit WinTargetFile(UniqueHandle h) : handle_(std::move(h)) {}
  Result<void, std::string> writeAll(std::span<const std::byte> bytes) override {
    while (!bytes.empty()) {
      // If each write takes all it is given, a 5 GiB span goes out as five pieces of 2^30 bytes.
      const auto piece = static_cast<DWORD>(std::min(bytes.size(), largestIo));
      DWORD written = 0;
      if (!WriteFile(handle_.get(), bytes.data(), piece, &written, nullptr)) return std::unexpected(lastErrorText());
      // A write that moves nothing would repeat forever.
      if (written == 0) return std::unexpected(systemErrorText(ERROR_WRITE_FAULT));
      bytes = bytes.subspan(written);
    }
    return {};
  }

 private:
  UniqueHandle handle_;
};

class WinHeldFile final : public HeldFile {
 public:
  explicit WinHeldFile(UniqueHandle h) : handle_(std::move(h)) {}
  // Makes a single ReadFile call, so it may fill less than the buffer. At the end of the file
  // ReadFile succeeds with a count of 0, which is also the answer for an empty buffer.
  Result<std::size_t, std::string> read(std::span<std::byte> buffer) override {
    DWORD got = 0;
    const auto piece = static_cast<DWORD>(std::min(buffer.size(), largestIo));
    if (!ReadFile(handle_.get(), buffer.data(), piece, &got, nullptr)) return std::unexpected(lastErrorText());
    return got;
  }

 private:
  UniqueHandle handle_;
};

class WinWorkFileAccess final : public WorkFileAccess {
 public:
  Result<WorkFolder, WorkFolderError> createWorkFolder(std::string_view base) override {
    // Needs the qualified name: without it the member function would call itself.
    return tesmarind::createWorkFolder(base);
  }
  void removeWorkFolder(std::string_view folder) override { tesmarind::removeWorkFolder(folder); }

  Result<std::unique_ptr<TargetFile>, std::string> createNewFile(std::string_view path) override {
    // CREATE_NEW fails on any existing name; opening the reparse point itself
    // makes sure a link is never followed.
    UniqueHandle h(CreateFileW(toWide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h) return std::unexpected(lastErrorText());
    return std::make_unique<WinTargetFile>(std::move(h));
  }

  Result<std::unique_ptr<HeldFile>, std::string> openHeld(std::string_view path) override {
    // Sharing for reading alone makes the open fail while someone else has the file open for
    // writing, and blocks new opens for writing or deleting until the handle closes.
    UniqueHandle h(CreateFileW(toWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!h) return std::unexpected(lastErrorText());
    return std::make_unique<WinHeldFile>(std::move(h));
  }
};

}  // namespace

std::unique_ptr<WorkFileAccess> buildWorkFileAccess() { return std::make_unique<WinWorkFileAccess>(); }

}  // namespace tesmarind
