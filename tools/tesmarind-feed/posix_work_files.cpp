/*
 * Does the file work through plain POSIX calls: a folder is made, a new file is written in it, a
 * file is opened for reading, and the folder is removed at the end. The two file classes each own
 * one descriptor through Fd, so destroying the object closes the file. Failed opens, reads and
 * writes come back as text with the errno number, while folder removal reports nothing.
 */
#include "posix_work_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/path_join.hpp"

namespace tesmarind::feedtool {
namespace {

std::string systemText(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

// An owned file descriptor.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would make two owners close the same number, which by then may belong to another file.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

class PosixTargetFile final : public TargetFile {
 public:
  explicit PosixTargetFile(int fd) : fd_(fd) {}
  Result<void, std::string> writeAll(std::span<const std::byte> bytes) override {
    // write may take fewer bytes than offered: with 10 bytes and a first write of 6, the next call
    // offers the last 4. An empty span makes no call and succeeds.
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::write(fd_.get(), bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      // A write of zero bytes sets no errno and would loop forever if retried, so it is reported
      // as EIO.
      if (n <= 0) return std::unexpected(systemText(n < 0 ? errno : EIO));
      done += static_cast<std::size_t>(n);
    }
    return {};
  }

 private:
  Fd fd_;
};

class PosixHeldFile final : public HeldFile {
 public:
  explicit PosixHeldFile(int fd) : fd_(fd) {}
  Result<std::size_t, std::string> read(std::span<std::byte> buffer) override {
    for (;;) {
      const ssize_t n = ::read(fd_.get(), buffer.data(), buffer.size());
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return std::unexpected(systemText(errno));
    }
  }

 private:
  Fd fd_;
};

class PosixWorkFiles final : public WorkFileAccess {
 public:
  Result<WorkFolder, WorkFolderError> createWorkFolder(std::string_view base) override {
    std::string pattern = joinPath(base, std::string(workFolderPrefix) + "XXXXXX");
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name
    // afterwards.
    if (!::mkdtemp(pattern.data())) {
      // errno is saved first because building the strings may change it.
      const int code = errno;
      return std::unexpected(WorkFolderError{static_cast<std::uint32_t>(code), systemText(code), false});
    }
    // With the separator already there, the download's path joining adds no
    // Windows one.
    return pattern + "/";
  }

  void removeWorkFolder(std::string_view folder) override {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(std::string(folder)), ignored);
  }

  Result<std::unique_ptr<TargetFile>, std::string> createNewFile(std::string_view path) override {
    // O_EXCL makes an existing name fail instead of being overwritten.
    const int fd = ::open(std::string(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(systemText(errno));
    return std::make_unique<PosixTargetFile>(fd);
  }

  Result<std::unique_ptr<HeldFile>, std::string> openHeld(std::string_view path) override {
    const int fd = ::open(std::string(path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::unexpected(systemText(errno));
    return std::make_unique<PosixHeldFile>(fd);
  }
};

}  // namespace

std::unique_ptr<WorkFileAccess> buildPosixWorkFiles() { return std::make_unique<PosixWorkFiles>(); }

}  // namespace tesmarind::feedtool
