#include "net/body_pump.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "doubles/fake_http.hpp"
#include "doubles/refusing_threads.hpp"

namespace tesmarind {
namespace {

using namespace std::chrono_literals;
using test::BodyPiece;
using test::BodyProbe;
using test::FakeBody;

std::unique_ptr<BodyStream> body(FakeBody::Source source, std::shared_ptr<BodyProbe> probe = nullptr) {
  return std::make_unique<FakeBody>(std::move(source), probe ? probe : std::make_shared<BodyProbe>());
}

std::string asText(const std::vector<std::byte>& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Drains the receiver: the bytes in order, then what ended it.
std::pair<std::string, std::string> drain(ChunkReceiver& receiver) {
  std::string bytes;
  for (int i = 0; i < 100000; ++i) {
    auto m = receiver.receive(5s);
    if (auto* c = std::get_if<PumpChunk>(&m)) {
      EXPECT_GE(c->bytes.size(), 1u);
      EXPECT_LE(c->bytes.size(), kPumpChunkBytes);
      bytes += asText(c->bytes);
    } else if (auto* e = std::get_if<PumpReadError>(&m)) {
      return {bytes, "error: " + e->text};
    } else if (std::holds_alternative<PumpEnded>(m)) {
      return {bytes, "ended"};
    } else {
      return {bytes, "timed out"};
    }
  }
  return {bytes, "too many messages"};
}

TEST(BodyPump, DeliversInOrderAndEndsAfterTheLastChunk) {
  std::vector<BodyPiece> pieces;
  std::string expected;
  for (int i = 0; i < 300; ++i) {
    const char c = static_cast<char>('a' + i % 26);
    pieces.push_back({std::string(1, c), std::nullopt});  // one-byte pieces
    expected += c;
  }
  const std::string big(200000, 'z');  // split into 64 KiB chunks
  pieces.push_back({big, std::nullopt});
  expected += big;
  auto receiver = pumpBody(body(FakeBody::pieces(pieces)));
  EXPECT_EQ(drain(receiver), std::make_pair(expected, std::string("ended")));
  EXPECT_TRUE(std::holds_alternative<PumpEnded>(receiver.receive(10ms)));
}

TEST(BodyPump, ReadErrorsAreMessagesAndInterruptionsAreRetried) {
  auto receiver = pumpBody(body(FakeBody::pieces({
      {"abc", std::nullopt},
      {"", BodyReadError{"interrupted", true}},
      {"def", std::nullopt},
      {"", BodyReadError{"connection reset", false}},
      {"never", std::nullopt},
  })));
  EXPECT_EQ(drain(receiver), std::make_pair(std::string("abcdef"), std::string("error: connection reset")));
  EXPECT_TRUE(std::holds_alternative<PumpEnded>(receiver.receive(1s)));
}

// No thread for the pump: the receiver hears a read error, then the end, and
// the body is dropped (its connection closed) without a single read.
TEST(BodyPump, NoThreadIsAReadError) {
  auto probe = std::make_shared<BodyProbe>();
  auto asked = std::make_shared<std::atomic<int>>();
  auto receiver = pumpBody(body(FakeBody::pieces({{"abc", std::nullopt}}), probe), test::refusingThreads(asked));
  EXPECT_EQ(drain(receiver), std::make_pair(std::string(), std::string("error: cannot start the body pump")));
  EXPECT_TRUE(std::holds_alternative<PumpEnded>(receiver.receive(10ms)));
  EXPECT_EQ(asked->load(), 1);
  EXPECT_TRUE(probe->dropped.load());
  EXPECT_EQ(probe->reads.load(), 0u);
}

TEST(BodyPump, TimesOutWhileTheBodyStalls) {
  std::promise<void> release;
  auto released = release.get_future().share();
  auto first = std::make_shared<bool>(true);
  auto receiver = pumpBody(body([first, released]() -> std::optional<BodyPiece> {
    if (*first) {
      *first = false;
      return BodyPiece{"x", std::nullopt};
    }
    released.wait();
    return std::nullopt;
  }));
  EXPECT_TRUE(std::holds_alternative<PumpChunk>(receiver.receive(5s)));
  EXPECT_TRUE(std::holds_alternative<PumpTimedOut>(receiver.receive(50ms)));
  release.set_value();
  EXPECT_TRUE(std::holds_alternative<PumpEnded>(receiver.receive(5s)));
}

// At most four chunks wait in the channel; dropping the receiver stops the
// pump at its next send and drops the body (closing the connection).
TEST(BodyPump, BoundedAndStopsWhenTheReceiverIsDropped) {
  auto probe = std::make_shared<BodyProbe>();
  {
    auto receiver = pumpBody(body(
        [] {
          return std::optional<BodyPiece>(BodyPiece{"0123456789", std::nullopt});
        },
        probe));
    EXPECT_TRUE(std::holds_alternative<PumpChunk>(receiver.receive(5s)));
    std::this_thread::sleep_for(100ms);
    // One taken, four queued, one read and waiting to be sent.
    EXPECT_LE(probe->reads.load(), 1u + kPumpCapacity + 1u);
  }
  for (int i = 0; i < 500 && !probe->dropped; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(probe->dropped);
}

}  // namespace
}  // namespace tesmarind
