/*
 * Runs downloadInstaller against a fake client, fake files and a fake clock, and checks the file,
 * the progress reports and the error of each ending. The fixture serves a fixed content whose size
 * and digest are in the release, so a test breaks one thing at a time. Stalls and cancellation
 * involve real threads: gates tell the body when its first piece has been reported, and the fake
 * clock jumps instead of waiting a minute. After a download, the body must be dropped and the file
 * closed, whatever the result.
 */
#include "net/download.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "doubles/fake_clock.hpp"
#include "doubles/fake_http.hpp"
#include "doubles/fake_work_files.hpp"
#include "feed/release_info.hpp"
#include "feed/release_urls.hpp"
#include "verify/sha512.hpp"

namespace tesmarind {
namespace {

using namespace std::chrono_literals;
using test::BodyPiece;
using test::FakeBody;
using test::FakeResponse;

// A one-way gate between the test's threads.
class Gate {
 public:
  void open() {
    // The flag changes under the mutex, so a waiter cannot miss the wake-up between its check and
    // its sleep.
    std::lock_guard lock(mutex_);
    open_ = true;
    // The cancel test has two waiters on one gate, the body and the cancelling thread, so all must
    // be woken.
    cv_.notify_all();
  }
  // Returns at once if the gate is already open, and false if the limit passes first. The limit
  // keeps a failed test from hanging.
  bool wait(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

using Report = std::pair<std::uint64_t, std::uint64_t>;

// The pattern repeats every 251 bytes, which does not divide 65536: a block that far along starts
// 25 places further into the pattern. Swapped or repeated blocks therefore change the digest.
std::string installerBytes(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 % 251);
  return s;
}

class Download : public ::testing::Test {
 protected:
  Download() {
    release.version = "1.4.2";
    release.fileName = "Tesmarind-Launcher-Setup-1.4.2.exe";
    release.size = content.size();
    release.sha512 = sha512Of({reinterpret_cast<const std::uint8_t*>(content.data()), content.size()});
    folder = *files.createWorkFolder("C:\\Temp");
  }

  // Serves `pieces` at the installer's URL, with the given Content-Length.
  void serve(std::vector<BodyPiece> pieces, std::optional<std::uint64_t> length) {
    FakeResponse r;
    r.contentLength = length;
    // The lambda keeps its own copy of the pieces, so the response does not depend on the caller's
    // list.
    r.body = [pieces] { return FakeBody::pieces(pieces); };
    http->on(url(), r);
  }
  void serveSource(std::function<FakeBody::Source()> body) {
    FakeResponse r;
    r.body = std::move(body);
    http->on(url(), r);
  }
  std::string url() const { return installerUrl(release.version, release.fileName); }
  std::string target() const { return folder + "\\" + release.fileName; }

  Result<std::string, FetchError> run() {
    return downloadInstaller(
        *http, files, installerTarget(release), folder,
        [this](std::uint64_t done, std::uint64_t total) {
          // Stored first and then passed on, so a test can react in the middle of the download
          // through onReport.
          reports.emplace_back(done, total);
          if (onReport) onReport(done);
        },
        cancel, clock);
  }

  // After any download: the body was dropped (the connection closed) and the file closed.
  void expectReleased() {
    // The body may be dropped by another thread shortly after run() returns, so this polls for up
    // to 2 s (200 times 10 ms). It needs at least one request, since it looks at probe 0.
    for (int i = 0; i < 200 && !http->probe(0)->dropped; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(http->probe(0)->dropped);
    EXPECT_EQ(files.openTargets(), 0);
  }

  const std::string content = installerBytes(300000);
  ReleaseInfo release;
  // Starts a new round: a fresh client, work folder and report list.
  void nextRound() {
    // The cancel flag, the clock and onReport keep their values from the round before; a test that
    // changed them has to set them again.
    http = std::make_unique<test::FakeHttp>();
    files.removeWorkFolder(folder);
    folder = *files.createWorkFolder("C:\\Temp");
    reports.clear();
  }

  std::unique_ptr<test::FakeHttp> http = std::make_unique<test::FakeHttp>();
  test::FakeWorkFiles files;
  WorkFolder folder;
  test::FakeClock clock;
  // Atomic because the cancel test sets it from a second thread while run() is reading it.
  std::atomic<bool> cancel{false};
  std::vector<Report> reports;
  std::function<void(std::uint64_t)> onReport;
};

TEST_F(Download, StreamsIntoTheNewFileWithReports) {
  for (const auto length : {std::optional<std::uint64_t>(content.size()), std::optional<std::uint64_t>()}) {
    nextRound();
    // Pieces of 1, 100000 and 199999 bytes, together the 300000 of the content.
    serve({{content.substr(0, 1), {}}, {content.substr(1, 100000), {}}, {content.substr(100001), {}}}, length);
    const auto path = run();
    ASSERT_TRUE(path) << text(path.error());
    EXPECT_EQ(*path, target());
    EXPECT_EQ(files.fileBytes(target()), content);
    ASSERT_GE(reports.size(), 3U);
    // A report of zero bytes comes before any data. The total is the release's size, also when the
    // response declares no length.
    EXPECT_EQ(reports.front(), Report(0, content.size()));
    EXPECT_EQ(reports.back(), Report(content.size(), content.size()));
    // Strictly rising: no amount is reported twice.
    for (std::size_t i = 1; i < reports.size(); ++i) EXPECT_GT(reports[i].first, reports[i - 1].first);
    EXPECT_EQ(http->requests(), std::vector<std::string>{url()});
    expectReleased();
  }
}

TEST_F(Download, SizeAndDigestFailures) {
  std::string changed = content;
  // One flipped bit leaves the length as it was, so the digest alone can tell the difference.
  changed[123456] ^= 0x20;
  const std::uint64_t size = content.size();
  const std::string sizeText = std::to_string(size);
  struct Case {
    const char* what;
    std::vector<BodyPiece> pieces;
    std::optional<std::uint64_t> length;
    FetchError error;
    std::string text;
  };
  // A wrong length is a SizeMismatch when it is declared or when too much arrives. Too little
  // without a declared length is a Network error, because the body simply ended early.
  const Case cases[] = {
      {"one byte more declared",
       {{content, {}}},
       size + 1,
       fetch::SizeMismatch{size, size + 1},
       "size mismatch: expected " + sizeText + " bytes, got " + std::to_string(size + 1)},
      {"one byte more sent",
       {{content, {}}, {"x", {}}},
       std::nullopt,
       fetch::SizeMismatch{size, size + 1},
       "size mismatch: expected " + sizeText + " bytes, got " + std::to_string(size + 1)},
      {"one byte short",
       {{content.substr(1), {}}},
       std::nullopt,
       fetch::Network{"short download: " + std::to_string(size - 1) + " of " + sizeText + " bytes"},
       "short download: " + std::to_string(size - 1) + " of " + sizeText + " bytes"},
      {"one byte changed", {{changed, {}}}, size, fetch::ChecksumMismatch{}, "sha512 checksum mismatch"},
      {"read error",
       {{content.substr(0, 5000), {}}, {"", BodyReadError{"connection reset"}}},
       size,
       fetch::Network{"connection reset"},
       "connection reset"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    nextRound();
    serve(c.pieces, c.length);
    const auto path = run();
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error(), c.error);
    EXPECT_EQ(text(path.error()), c.text);
    const auto written = files.fileBytes(target());
    // The file is still there after each of these failures, even when the declared length was
    // refused, because it is created before the request is sent.
    ASSERT_TRUE(written);
    EXPECT_LE(written->size(), size);
    expectReleased();
  }
}

TEST_F(Download, DeclaredLengthFailsBeforeAnyBodyOrReport) {
  serve({{content, {}}}, content.size() + 1);
  ASSERT_FALSE(run());
  // The declared length is compared before the first report, so not even the one for zero bytes
  // appears.
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(http->probe(0)->bytesRead, 0U);
}

TEST_F(Download, ExtraByteIsNeitherWrittenNorReported) {
  serve({{content, {}}, {"x", {}}}, std::nullopt);
  ASSERT_FALSE(run());
  // The extra byte comes as a piece of its own after the whole content, so the file holds all
  // 300000 bytes and the count stops there.
  EXPECT_EQ(files.fileBytes(target()), content);
  EXPECT_EQ(reports.back().first, content.size());
}

TEST_F(Download, FileAndRequestFailures) {
  // The name exists: nothing is requested, nothing overwritten.
  files.putFile(target(), "old");
  serve({{content, {}}}, content.size());
  auto path = run();
  ASSERT_FALSE(path);
  EXPECT_EQ(text(path.error()), "disk: The file exists. (os error 80)");
  EXPECT_TRUE(http->requests().empty());
  EXPECT_EQ(files.fileBytes(target()), "old");

  // A refused request comes back unchanged.
  nextRound();
  http->on(url(), FakeResponse::withStatus(404));
  path = run();
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error(), FetchError(fetch::Http{404}));
  EXPECT_TRUE(reports.empty());
  // The file was created before the request, so the 404 path has to close it as well.
  EXPECT_EQ(files.openTargets(), 0);
}

TEST_F(Download, DiskFullIsDisk) {
  // The first 65536 bytes fit. Another 64 KiB would make 131072, more than the disk holds, so that
  // write fails.
  files.diskCapacity = 100000;
  serve({{content.substr(0, 65536), {}}, {content.substr(65536), {}}}, content.size());
  const auto path = run();
  ASSERT_FALSE(path);
  EXPECT_EQ(text(path.error()), "disk: " + files.diskFullText);
  EXPECT_EQ(reports.back().first, 65536U);  // the failed chunk is not reported
  expectReleased();
}

// The body stalls after its first piece; the clock jumps by `stall` once that
// piece has been handled, then the rest arrives after a few real polls (or
// never, until the test ends).
struct StallingBody : std::enable_shared_from_this<StallingBody> {
  StallingBody(test::FakeClock& c, std::string f, std::string r, std::chrono::seconds s, bool res)
      : clock(c), first(std::move(f)), rest(std::move(r)), stall(s), resume(res) {}
  test::FakeClock& clock;
  std::string first, rest;
  std::chrono::seconds stall;
  bool resume;
  // The report callback opens handled once the first piece is counted; the test opens release
  // after run() has returned.
  Gate handled, release;

  FakeBody::Source source() {
    // Shared, so that copies of the source continue one count instead of starting again at the
    // first piece.
    auto step = std::make_shared<int>(0);
    // Holding self keeps the gates and texts alive for as long as a reading thread still uses the
    // source.
    return [self = shared_from_this(), step]() -> std::optional<BodyPiece> {
      StallingBody& b = *self;
      switch ((*step)++) {
        case 0:
          return BodyPiece{b.first, {}};
        case 1:
          // The clock may jump only after the first piece has been handled. Otherwise the jump
          // could fall before that piece and not count as silence after it.
          b.handled.wait(5000ms);
          b.clock.advance(b.stall);
          if (b.resume) {
            std::this_thread::sleep_for(500ms);  // at least two polls see the stalled clock
          } else {
            // Holds the read open so that the download has to end by its own timeout or by
            // cancellation.
            b.release.wait(10000ms);
          }
          return BodyPiece{b.rest, {}};
        default:
          return std::nullopt;
      }
    };
  }
};

TEST_F(Download, StallOfFiftyNineSecondsIsFineSixtyIsNot) {
  // The limit itself already counts as a stall: 59 s passes and 60 s fails. In the failing round
  // the body does not resume by itself.
  for (const auto& [stall, resume, expected] :
       {std::tuple{59s, true, std::optional<std::string>()},
        std::tuple{60s, false, std::optional<std::string>("no data for 60 s")}}) {
    SCOPED_TRACE(stall.count());
    nextRound();
    auto body = std::make_shared<StallingBody>(clock, content.substr(0, 1000), content.substr(1000), stall, resume);
    onReport = [body](std::uint64_t done) {
      // 1000 is the length of the first piece, so this total means the piece has been written and
      // reported.
      if (done == 1000) body->handled.open();
    };
    serveSource([body] { return body->source(); });
    const auto path = run();
    // Frees a reader still waiting in the source. Its own limit is 10 s, longer than the 2 s that
    // expectReleased() waits for the body to be dropped.
    body->release.open();
    if (expected) {
      ASSERT_FALSE(path);
      EXPECT_EQ(path.error(), FetchError(fetch::Network{*expected}));
    } else {
      EXPECT_TRUE(path) << text(path.error());
    }
    expectReleased();
  }
}

TEST_F(Download, CancelIsNoticedWhileFlowingAndWhileStalled) {
  // Set before the body: noticed right after the first report.
  cancel = true;
  serve({{content, {}}}, content.size());
  auto path = run();
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error(), FetchError(fetch::Cancelled{}));
  // The one report is the initial one for zero bytes; the flag is seen before any data is counted.
  EXPECT_EQ(reports.size(), 1U);
  expectReleased();

  // Set from another thread while nothing arrives: noticed at the next poll,
  // long before the body would go on.
  nextRound();
  // nextRound() leaves the flag set from the first half, which would end this download at once.
  cancel = false;
  // With a stall of 0 s the fake clock stands still, so the 60 s limit cannot end this download
  // and cancellation has to.
  auto body = std::make_shared<StallingBody>(clock, content.substr(0, 1000), content.substr(1000), 0s, false);
  onReport = [body](std::uint64_t done) {
    if (done == 1000) body->handled.open();
  };
  serveSource([body] { return body->source(); });
  std::thread canceller([&] {
    body->handled.wait(5000ms);
    // Gives run() time to go back to waiting for data, so the flag is set during the stall and not
    // while a piece is being handled.
    std::this_thread::sleep_for(100ms);
    cancel = true;
  });
  // Real time, since the fake clock does not move here.
  const auto started = std::chrono::steady_clock::now();
  path = run();
  const auto took = std::chrono::steady_clock::now() - started;
  // Joined before the assertions: a failing ASSERT leaves the function, and destroying a thread
  // that is still joinable ends the whole program.
  canceller.join();
  body->release.open();
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error(), FetchError(fetch::Cancelled{}));
  EXPECT_LT(took, 5000ms);  // the stalled body would hold on for 10 s
  expectReleased();
}

}  // namespace
}  // namespace tesmarind
