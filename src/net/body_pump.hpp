// The body pump: a thread of its own reads a response body in pieces of up to
// 64 KiB and hands them over, in order, through a channel of capacity 4, so a
// slow receiver holds back the connection instead of letting memory grow.
// The pump thread touches only the body and the sending side; the receiver is
// used by one thread at a time. Nobody waits for the pump thread: it ends at
// the body's end, after a read error, or at its next send once the receiver
// is gone (dropping the body, which closes the connection).
#pragma once
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "common/thread_start.hpp"
#include "net/http_access.hpp"

namespace tesmarind {

struct PumpChunk {
  std::vector<std::byte> bytes;  // 1 to 65,536 bytes
};
struct PumpReadError {
  std::string text;  // the last message of the pump
};
struct PumpEnded {};     // every queued message has been taken and the pump has stopped
struct PumpTimedOut {};  // nothing arrived within the limit
using PumpMessage = std::variant<PumpChunk, PumpReadError, PumpEnded, PumpTimedOut>;

namespace pump_detail {
struct Channel;
}

class ChunkReceiver {
 public:
  explicit ChunkReceiver(std::shared_ptr<pump_detail::Channel> channel);
  ChunkReceiver(ChunkReceiver&&) noexcept;
  ChunkReceiver& operator=(ChunkReceiver&&) noexcept;
  ChunkReceiver(const ChunkReceiver&) = delete;
  ChunkReceiver& operator=(const ChunkReceiver&) = delete;
  // Makes the pump stop at its next send.
  ~ChunkReceiver();

  PumpMessage receive(std::chrono::milliseconds limit);

 private:
  void release();
  std::shared_ptr<pump_detail::Channel> channel_;
};

inline constexpr std::size_t kPumpChunkBytes = 65536;
inline constexpr std::size_t kPumpCapacity = 4;

// Starts the pump on a thread from `threads`; when none can be started the
// receiver's first message is a read error ("cannot start the body pump").
ChunkReceiver pumpBody(std::unique_ptr<BodyStream> body, const ThreadStarter& threads = startThread);

}  // namespace tesmarind
