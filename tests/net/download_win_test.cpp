/*
 * Downloads a 1 MiB installer from a fake HTTP client onto a mounted 256 KiB disk, so the write
 * runs out of room in a real file system. The disk lives inside a scratch folder and must be
 * unmounted before that folder goes away. The failure must come back as a disk error carrying the
 * system's code.
 */
#include "net/download.hpp"

#include <gtest/gtest.h>

#include "doubles/fake_http.hpp"
#include "feed/release_info.hpp"
#include "feed/release_urls.hpp"
#include "support/scratch_dir_win.hpp"
#include "verify/sha512.hpp"

namespace tesmarind {
namespace {

// A small tmpfs mounted by the test inside its scratch folder: the real
// "disk full" of the host file system, as the program's own files see it.
class SmallDisk {
 public:
  SmallDisk(const test::ScratchDir& scratch, const std::string& name) : scratch_(scratch), path_(scratch / name) {
    CreateDirectoryW(toWide(path_).c_str(), nullptr);
    mounted_ = test::runHostShell(scratch_.path(),
                                  "mount -t tmpfs -o size=256k tesmarind-test '" + test::hostPath(path_) + "'") == 0;
  }
  ~SmallDisk() {
    // The lazy unmount detaches the mount even if a file on it is still open.
    if (mounted_) test::runHostShell(scratch_.path(), "umount -l '" + test::hostPath(path_) + "'");
  }
  // A copy would unmount the same path a second time.
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& path() const { return path_; }

 private:
  // Held by reference, so the scratch folder must be declared before the disk and outlive it.
  const test::ScratchDir& scratch_;
  std::string path_;
  bool mounted_ = false;
};

TEST(DownloadWin, FullDiskIsDiskWithTheSystemsText) {
  test::ScratchDir scratch("diskfull");
  SmallDisk disk(scratch, "small");
  if (!disk.mounted()) GTEST_SKIP() << "this user cannot mount a tmpfs; the fake's full disk covers the path";

  std::string content(1 << 20, 'x');
  // Digest and size match the body, so neither check can fail ahead of the disk.
  ReleaseInfo release{"1.0.0", "setup.exe",
                      sha512Of({reinterpret_cast<const std::uint8_t*>(content.data()), content.size()}),
                      content.size()};
  test::FakeHttp http;
  http.on(installerUrl(release.version, release.fileName), test::FakeResponse::ok(content));
  const auto files = buildWorkFileAccess();
  std::atomic<bool> cancel{false};
  const auto result = downloadInstaller(
      http, *files, installerTarget(release), disk.path(), [](std::uint64_t, std::uint64_t) {}, cancel);
  ASSERT_FALSE(result);
  const std::string message = text(result.error());
  EXPECT_TRUE(std::holds_alternative<fetch::Disk>(result.error())) << message;
  EXPECT_TRUE(message.starts_with("disk: ")) << message;
  // 112 is the Windows code ERROR_DISK_FULL.
  EXPECT_TRUE(message.ends_with(" (os error 112)")) << message;
}

}  // namespace
}  // namespace tesmarind
