/*
 * Passes a body from a reading thread to a receiver through a bounded queue in a channel that both
 * sides own jointly. One mutex guards the queue and the two end flags, and one condition variable
 * signals changes in both directions. The reader sets its flag after its last message; dropping
 * the receiver sets the other, which also wakes a reader waiting for room.
 */
#include "net/body_pump.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace tesmarind {

namespace pump_detail {
struct Channel {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<PumpMessage> queue;  // chunks and at most one read error
  bool senderDone = false;
  bool receiverGone = false;
};
}  // namespace pump_detail

namespace {

using pump_detail::Channel;

// Blocks while the channel is full. False when the receiver is gone.
bool send(Channel& channel, PumpMessage message) {
  std::unique_lock lock(channel.mutex);
  // With four messages queued, a fifth waits here until receive takes one or the receiver goes.
  channel.changed.wait(lock, [&] { return channel.receiverGone || channel.queue.size() < kPumpCapacity; });
  if (channel.receiverGone) return false;
  channel.queue.push_back(std::move(message));
  channel.changed.notify_all();
  return true;
}

void run(std::unique_ptr<BodyStream> body, const std::shared_ptr<Channel>& channel) {
  std::vector<std::byte> buffer(kPumpChunkBytes);
  for (;;) {
    auto n = body->read(buffer);
    if (!n) {
      if (n.error().interrupted) continue;
      send(*channel, PumpReadError{n.error().text});
      break;
    }
    if (*n == 0) break;
    const auto begin = buffer.begin();
    if (!send(*channel, PumpChunk{std::vector<std::byte>(begin, begin + static_cast<std::ptrdiff_t>(*n))})) break;
  }
  body.reset();  // closes the connection before the receiver hears the end
  std::lock_guard lock(channel->mutex);
  channel->senderDone = true;
  channel->changed.notify_all();
}

}  // namespace

ChunkReceiver::ChunkReceiver(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
ChunkReceiver::ChunkReceiver(ChunkReceiver&&) noexcept = default;
ChunkReceiver& ChunkReceiver::operator=(ChunkReceiver&& other) noexcept {
  if (this != &other) {
    // The old channel must be marked first, or its pump could wait forever on a full queue that
    // nobody empties.
    release();
    channel_ = std::move(other.channel_);
  }
  return *this;
}
ChunkReceiver::~ChunkReceiver() { release(); }

void ChunkReceiver::release() {
  // A moved-from receiver has no channel left to mark.
  if (!channel_) return;
  std::lock_guard lock(channel_->mutex);
  channel_->receiverGone = true;
  channel_->queue.clear();
  channel_->changed.notify_all();
}

PumpMessage ChunkReceiver::receive(std::chrono::milliseconds limit) {
  std::unique_lock lock(channel_->mutex);
  channel_->changed.wait_for(lock, limit, [&] { return !channel_->queue.empty() || channel_->senderDone; });
  // The queue is looked at before senderDone, so messages queued before the pump stopped are still
  // delivered, one per call.
  if (!channel_->queue.empty()) {
    PumpMessage message = std::move(channel_->queue.front());
    channel_->queue.pop_front();
    channel_->changed.notify_all();
    return message;
  }
  if (channel_->senderDone) return PumpEnded{};
  return PumpTimedOut{};
}

ChunkReceiver pumpBody(std::unique_ptr<BodyStream> body, const ThreadStarter& threads) {
  auto channel = std::make_shared<Channel>();
  const bool started =
      startDetached(threads, [body = std::move(body), channel]() mutable { run(std::move(body), channel); });
  if (!started) {
    // No thread, no pump: the receiver hears it as a read error (the body,
    // dropped with the work, has closed its connection).
    channel->queue.push_back(PumpReadError{"cannot start the body pump"});
    // Makes the receive after the error return PumpEnded at once instead of waiting out its limit.
    channel->senderDone = true;
  }
  return ChunkReceiver(channel);
}

}  // namespace tesmarind
