// Native pipeline benchmark: pump + SHA-512 + file writes + reports of the
// real download loop over a client that streams 300 MiB from memory, against
// `openssl dgst -sha512` over the same bytes, in the same run. Hashing is the
// floor; the goal is at least 0.85 of openssl's throughput. Also reports the
// peak resident memory above the idle size (goal: at most 8 MiB).
//   download_pipeline_bench [work folder] [MiB]
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "feed/release_info.hpp"
#include "feed/release_urls.hpp"
#include "net/download.hpp"
#include "verify/sha512.hpp"

namespace tesmarind {
namespace {

constexpr std::size_t patternBytes = 1 << 20;

// The same pseudo-random megabyte over and over: constant memory for any size.
const std::vector<std::byte>& pattern() {
  static const std::vector<std::byte> bytes = [] {
    std::vector<std::byte> b(patternBytes);
    // The state must not start at zero: the shifts and XORs below would keep it zero, and every
    // byte with it.
    std::uint64_t x = 0x9E3779B97F4A7C15ULL;
    for (auto& v : b) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      v = static_cast<std::byte>(x);
    }
    return b;
  }();
  return bytes;
}

// Streams the repeated pattern until the given size is used up. A read never fails; it returns 0
// once nothing is left, which main's loop below takes as the end.
class PatternBody final : public BodyStream {
 public:
  explicit PatternBody(std::uint64_t size) : left_(size) {}
  Result<std::size_t, BodyReadError> read(std::span<std::byte> buffer) override {
    const std::size_t offset = static_cast<std::size_t>(done_ % patternBytes);
    // The smallest of three limits: the caller's buffer, what is left, and the distance to the
    // pattern's end. With 100 bytes to that end, a larger buffer gets 100, and the next read
    // starts again at offset 0.
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>({buffer.size(), left_, patternBytes - offset}));
    std::memcpy(buffer.data(), pattern().data() + offset, n);
    left_ -= n;
    done_ += n;
    return n;
  }

 private:
  std::uint64_t left_;
  std::uint64_t done_ = 0;
};

// Answers any address with status 200 and a new body starting at the first byte, so each round
// receives the bytes whose digest main computed.
class PatternClient final : public HttpAccess {
 public:
  explicit PatternClient(std::uint64_t size) : size_(size) {}
  Result<HttpResponse, FetchError> get(std::string_view) override {
    HttpResponse r;
    r.status = 200;
    r.contentLength = size_;
    r.body = std::make_unique<PatternBody>(size_);
    return r;
  }

 private:
  std::uint64_t size_;
};

// Plain POSIX files for the benchmark's target (the product's are Windows files).
class PosixTarget final : public TargetFile {
 public:
  // Takes ownership of the descriptor, which the destructor closes.
  explicit PosixTarget(int fd) : fd_(fd) {}
  ~PosixTarget() override { ::close(fd_); }
  Result<void, std::string> writeAll(std::span<const std::byte> bytes) override {
    // A write may take fewer bytes than offered: if 600 of 1000 go out, the loop goes on with the
    // other 400. An interrupted call is repeated with the same bytes.
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return std::unexpected(std::string(std::strerror(errno)));
      bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
  }

 private:
  int fd_;
};

// Only createNewFile does real work here; main makes the folder itself, and the other calls refuse
// or do nothing.
class PosixFiles final : public WorkFileAccess {
 public:
  Result<WorkFolder, WorkFolderError> createWorkFolder(std::string_view) override {
    return std::unexpected(WorkFolderError{});
  }
  void removeWorkFolder(std::string_view) override {}
  Result<std::unique_ptr<TargetFile>, std::string> createNewFile(std::string_view path) override {
    std::string p(path);
    // On a POSIX system a backslash is an ordinary file-name character, so without this a path
    // joined the Windows way would name one oddly called file instead of an entry in the folder.
    for (auto& c : p)
      if (c == '\\') c = '/';
    // O_EXCL makes an existing file an error, which is why main removes the target before each
    // round.
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
    return std::make_unique<PosixTarget>(fd);
  }
  Result<std::unique_ptr<HeldFile>, std::string> openHeld(std::string_view) override {
    return std::unexpected(std::string("not used"));
  }
};

// Finds the first line starting with the field and parses the number after it; stol skips the
// leading blanks and stops at the unit, so "VmRSS:   5120 kB" gives 5120. Without such a line the
// result is -1.
long statusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with(field)) return std::stol(line.substr(std::strlen(field)));
  return -1;
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace
}  // namespace tesmarind

int main(int argc, char** argv) {
  using namespace tesmarind;
  namespace fs = std::filesystem;
  const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::current_path() / "download-bench";
  const std::uint64_t mib = argc > 2 ? std::stoull(argv[2]) : 300;
  const std::uint64_t size = mib << 20;
  fs::create_directories(dir);

  // The peer's input: the same bytes on disk; their digest is the feed's.
  const fs::path peerFile = dir / "peer.bin";
  Sha512 digest;
  {
    // The block's end closes the file, so that openssl later reads it complete, and frees the
    // buffer before the idle size is taken.
    PatternBody body(size);
    std::ofstream out(peerFile, std::ios::binary);
    std::vector<std::byte> buffer(patternBytes);
    for (;;) {
      const std::size_t n = *body.read(buffer);
      if (n == 0) break;
      digest.update(std::span<const std::byte>(buffer.data(), n));
      out.write(reinterpret_cast<const char*>(buffer.data()), static_cast<std::streamsize>(n));
    }
  }
  ReleaseInfo release{"1.0.0", "bench.bin", digest.finish(), size};

  // Read after the set-up, so the shared pattern megabyte already belongs to the idle size.
  const long idleKiB = statusKiB("VmRSS:");
  // Starts above any real time, so the first round replaces it; the fastest of the three rounds
  // counts on both sides.
  double ours = 1e9, peer = 1e9;
  std::uint64_t reports = 0;
  for (int round = 0; round < 3; ++round) {
    fs::remove(dir / "bench.bin");
    PatternClient client(size);
    PosixFiles files;
    std::atomic<bool> cancel{false};
    const auto start = std::chrono::steady_clock::now();
    const auto result = downloadInstaller(
        client, files, installerTarget(release), dir.string(), [&](std::uint64_t, std::uint64_t) { ++reports; },
        cancel);
    ours = std::min(ours, seconds(std::chrono::steady_clock::now() - start));
    if (!result) {
      std::cerr << "download failed: " << text(result.error()) << "\n";
      return 1;
    }
    const std::string command = "openssl dgst -sha512 '" + peerFile.string() + "' >/dev/null";
    // This time includes starting the shell and openssl as well as reading the file.
    const auto peerStart = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
      std::cerr << "openssl failed\n";
      return 1;
    }
    peer = std::min(peer, seconds(std::chrono::steady_clock::now() - peerStart));
  }
  // VmHWM is the highest resident size since the process began, so it covers the set-up as well as
  // the rounds; openssl runs as a separate process and is not in it.
  const long peakKiB = statusKiB("VmHWM:");
  fs::remove(dir / "bench.bin");
  fs::remove(peerFile);

  const double mb = static_cast<double>(size) / (1 << 20);
  // The counter runs on through all three rounds, hence the division by 3 for the reports of one.
  std::printf("pipeline: %.0f MiB in %.3f s = %.0f MiB/s (%llu reports)\n", mb, ours, mb / ours,
              static_cast<unsigned long long>(reports / 3));
  std::printf("openssl dgst -sha512: %.3f s = %.0f MiB/s\n", peer, mb / peer);
  // Both handle the same bytes, so the ratio of throughputs is the inverse ratio of times: 0.50 s
  // for openssl against 0.55 s here gives 0.91.
  std::printf("ratio (pipeline / openssl): %.2f (goal >= 0.85)\n", peer / ours);
  std::printf("peak resident above idle: %.1f MiB (idle %.1f MiB, peak %.1f MiB; goal <= 8 MiB)\n",
              static_cast<double>(peakKiB - idleKiB) / 1024, static_cast<double>(idleKiB) / 1024,
              static_cast<double>(peakKiB) / 1024);
  return 0;
}
