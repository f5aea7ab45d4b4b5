/*
 * Checks the download of small files and, built on it, the fetching of a signed release feed, with
 * FakeHttp in place of the network. The first tests call fetchSmallFile directly for its size cap,
 * stall limit and error mapping. The fixture then scripts the redirect, feed and signature that
 * fetchRelease follows, and its tests vary one of them at a time. Request order and body probes
 * show what was fetched and how far it was read, beyond the returned result.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "build_settings.hpp"
#include "doubles/fake_http.hpp"
#include "feed/fetch_release.hpp"
#include "feed/latest_yml.hpp"
#include "feed/release_urls.hpp"
#include "support/test_keys.hpp"
#include "verify/base64.hpp"
#include "verify/feed_signature.hpp"

namespace tesmarind {
namespace {

using test::FakeBody;
using test::FakeHttp;
using test::FakeResponse;

const FetchError feedTooBig = fetch::Feed{FeedMalformed{"too big"}};
const std::string url = feedUrl();

std::string feedFor(const std::string& version) {
  // A SHA-512 digest is 64 bytes long, so filler of that length has the right shape.
  const std::string digest = encodeBase64(std::vector<std::uint8_t>(64, 0x11));
  const std::string file = "TesmarindLauncher-Setup-" + version + ".exe";
  return "version: " + version + "\nfiles:\n  - url: " + file + "\n    sha512: " + digest +
         "\n    size: 4096\npath: " + file + "\n";
}

// A body of `total` bytes in 1,000-byte pieces, with no Content-Length.
FakeResponse streamed(std::size_t total) {
  FakeResponse r;
  r.body = [total] {
    std::vector<test::BodyPiece> pieces;
    // The last piece carries the remainder: 2,500 bytes become 1,000, 1,000 and 500.
    for (std::size_t sent = 0; sent < total; sent += 1000)
      pieces.push_back({std::string(std::min<std::size_t>(1000, total - sent), 'x'), std::nullopt});
    return FakeBody::pieces(std::move(pieces));
  };
  return r;
}

// The pump stops at its next send once the receiver is gone; it never outlives that by much.
bool droppedSoon(const std::shared_ptr<test::BodyProbe>& probe) {
  // Polls for up to 200 times 10 ms, about 2 s, because the body is destroyed on another thread.
  for (int i = 0; i < 200 && !probe->dropped; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return probe->dropped;
}

TEST(FetchSmallFile, CapIsInclusiveWithAndWithoutContentLength) {
  FakeHttp http;
  http.on(url, FakeResponse::ok(std::string(maxFeedBytes, 'a')));
  EXPECT_EQ(fetchSmallFile(http, url, maxFeedBytes, feedTooBig)->size(), maxFeedBytes);
  http.on(url, streamed(maxFeedBytes));
  EXPECT_EQ(fetchSmallFile(http, url, maxFeedBytes, feedTooBig)->size(), maxFeedBytes);

  // Declared too big: refused before a byte is read.
  http.on(url, FakeResponse::ok(std::string(maxFeedBytes + 1, 'a')));
  EXPECT_EQ(fetchSmallFile(http, url, maxFeedBytes, feedTooBig).error(), feedTooBig);
  // Probes are numbered from 0 per response, and the two accepted downloads took 0 and 1.
  EXPECT_EQ(http.probe(2)->reads, 0u);
  EXPECT_TRUE(http.probe(2)->dropped);

  // Not declared: refused as soon as the received bytes pass the cap, and the body is dropped.
  http.on(url, streamed(maxFeedBytes + 1));
  EXPECT_EQ(fetchSmallFile(http, url, maxFeedBytes, feedTooBig).error(), feedTooBig);
  http.on(url, streamed(50 * maxFeedBytes));
  EXPECT_EQ(fetchSmallFile(http, url, maxFeedBytes, feedTooBig).error(), feedTooBig);
  EXPECT_TRUE(droppedSoon(http.probe(4)));
  // The body offers 50 caps of data. The pump may read somewhat ahead of the receiver, so the
  // bound is 10 caps instead of one.
  EXPECT_LT(http.probe(4)->bytesRead, 10 * maxFeedBytes);
}

TEST(FetchSmallFile, StallReadErrorAndRequestErrors) {
  FakeHttp http;
  // Part of the file, then nothing until the test ends (bounded: 10 s at most).
  struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
  };
  // Shared with the body source, so the gate stays alive while a reader still waits on it.
  auto gate = std::make_shared<Gate>();
  FakeResponse stalled;
  stalled.body = [gate] {
    auto first = std::make_shared<bool>(true);
    return FakeBody::Source([gate, first]() -> std::optional<test::BodyPiece> {
      // True only for the first read of this body; later reads go on to wait at the gate.
      if (std::exchange(*first, false)) return test::BodyPiece{"version: 1.2.3\n", std::nullopt};
      std::unique_lock lock(gate->m);
      gate->cv.wait_for(lock, std::chrono::seconds(10), [&] { return gate->open; });
      return std::nullopt;
    });
  };
  http.on(url, stalled);
  // The 1 s limit is well below the gate's 10 s, so the error comes from the stall and not from
  // the body ending.
  const auto r = fetchSmallFile(http, url, maxFeedBytes, feedTooBig, std::chrono::seconds(1));
  EXPECT_EQ(r.error(), FetchError{fetch::Network{"no data for 1 s"}});
  {
    std::lock_guard lock(gate->m);
    // The reader sits inside read() until the gate opens, so its body can be dropped only after
    // this.
    gate->open = true;
  }
  gate->cv.notify_all();
  EXPECT_TRUE(droppedSoon(http.probe(0)));

  FakeResponse broken;
  // Data arrives before the failure, so this also shows that a partial file is not returned as a
  // success.
  broken.body = [] { return FakeBody::pieces({{"part", std::nullopt}, {"", BodyReadError{"connection reset"}}}); };
  http.on(url, broken);
  EXPECT_EQ(fetchSmallFile(http, url, maxFeedBytes, feedTooBig).error(),
            FetchError{fetch::Network{"connection reset"}});

  http.on(url, FakeResponse::withStatus(503));
  EXPECT_EQ(fetchSmallFile(http, url, maxFeedBytes, feedTooBig).error(), FetchError{fetch::Http{503}});
  // No route is scripted for this URL; had the request reached FakeHttp, the error would be
  // Network and not Blocked.
  EXPECT_EQ(fetchSmallFile(http, "http://releases.tesmarind.test/x", maxFeedBytes, feedTooBig).error(),
            FetchError{fetch::Blocked{"releases.tesmarind.test"}});
}

class FetchRelease : public testing::Test {
 protected:
  // The newest feed reached through the "latest" redirect, as the release host
  // does it: to a storage URL on the download host, whose path is not the
  // release's. Its URL + ".sig" is a decoy that is missing there, so a reader
  // that took the signature from where the feed came from fails every case.
  void publish(const std::string& version, const std::string& sigText) {
    const std::string stored =
        "https://objects." + std::string(settings::downloadDomain) + "/release-assets/4711/latest.yml";
    http.on(feedUrl(), FakeResponse::redirect(302, stored));
    http.on(stored, FakeResponse::ok(feed));
    http.on(stored + ".sig", FakeResponse::withStatus(404));
    http.on(signatureUrl(version), FakeResponse::ok(sigText));
  }
  // Folds success and failure into one string, so a case can compare either with a single
  // EXPECT_EQ.
  std::string errorText() {
    const auto r = fetchRelease(http, trustedFeedKeys());
    return r ? "ok" : text(r.error());
  }

  FakeHttp http;
  std::string feed = feedFor("1.2.3");
};

TEST_F(FetchRelease, SignedFeedThroughTheLatestRedirect) {
  publish("1.2.3", test::signatureFileFor(feed));
  const auto r = fetchRelease(http, trustedFeedKeys());
  ASSERT_TRUE(r.has_value()) << text(r.error());
  EXPECT_EQ(r->version, "1.2.3");
  EXPECT_EQ(r->fileName, "TesmarindLauncher-Setup-1.2.3.exe");
  EXPECT_EQ(r->size, 4096u);
  const auto requests = http.requests();
  // The feed URL, the redirect target and the signature; a request for the decoy would make four.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0], feedUrl());
  EXPECT_EQ(requests[2], signatureUrl("1.2.3"));
}

TEST_F(FetchRelease, SignatureFailures) {
  publish("1.2.3", test::signatureFileFor(feed));
  // Each step replaces just the signature route and keeps the valid feed, so the signature alone
  // decides the outcome.
  http.on(signatureUrl("1.2.3"), FakeResponse::withStatus(404));
  EXPECT_EQ(errorText(), "latest.yml.sig is missing");
  http.on(signatureUrl("1.2.3"), FakeResponse::withStatus(500));
  EXPECT_EQ(errorText(), "HTTP 500");
  // One byte over the cap is reported as a malformed signature, not with the feed's "too big".
  http.on(signatureUrl("1.2.3"), FakeResponse::ok(std::string(maxSignatureBytes + 1, 'k')));
  EXPECT_EQ(errorText(), "latest.yml.sig is malformed");
  http.on(signatureUrl("1.2.3"), FakeResponse::ok("key: testprime\nsignature: \xFF\xFE\n"));
  EXPECT_EQ(errorText(), "latest.yml.sig is malformed");
  // Signed over other bytes (the feed with CRLF line ends).
  std::string crlf;
  // The text reads the same but its bytes differ, which shows that the signature covers the exact
  // bytes received.
  for (char c : feed) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  http.on(signatureUrl("1.2.3"), FakeResponse::ok(test::signatureFileFor(crlf)));
  EXPECT_EQ(errorText(), "latest.yml is not signed by the key \"testprime\"");
  // A second key is accepted too, and this success shows that the feed itself was fine in the
  // failing steps.
  http.on(signatureUrl("1.2.3"), FakeResponse::ok(test::signatureFileFor(feed, "secondary")));
  EXPECT_EQ(errorText(), "ok");
}

TEST_F(FetchRelease, ARefusedFeedFetchesNothingElse) {
  // In turn: a version with two parts instead of three, a UTF-8 lead byte (C3) without its
  // continuation byte, and a feed that exceeds the cap by its own length.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {feedFor("1.2"), "latest.yml: Malformed(\"version\")"},
      {feed + std::string("x: \xC3\x28\n"), "latest.yml: Malformed(\"utf-8\")"},
      {feed + std::string(maxFeedBytes, '#'), "latest.yml: Malformed(\"too big\")"},
  };
  for (const auto& [body, error] : cases) {
    // A new fake per case starts the request log at zero.
    FakeHttp fresh;
    fresh.on(feedUrl(), FakeResponse::ok(body));
    const auto r = fetchRelease(fresh, trustedFeedKeys());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(text(r.error()), error);
    // One request means the signature was not asked for once the feed was refused.
    EXPECT_EQ(fresh.requests().size(), 1u) << error;
  }
  FakeHttp missing;
  missing.on(feedUrl(), FakeResponse::withStatus(404));
  // A missing feed stays a plain HTTP 404, whereas a missing signature gets its own message.
  EXPECT_EQ(fetchRelease(missing, trustedFeedKeys()).error(), FetchError{fetch::Http{404}});
}

}  // namespace
}  // namespace tesmarind
