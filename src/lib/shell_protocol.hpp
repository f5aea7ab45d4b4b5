// The messages between the page's script interface and the program, carried as
// web messages (JSON text). A key given twice anywhere in a message refuses it.
// From the page:
//   {"id":N,"kind":"invoke","command":"get_state","args":{...}}
//   {"id":N,"kind":"listen","channel":"installer:event"}
//   {"id":N,"kind":"unlisten","channel":"installer:event","listener":L}
//   {"id":N,"kind":"window","action":"minimize"|"close"|"startDragging"}
// To the page: {"id":N,"ok":true,"value":V} or {"id":N,"ok":false,"error":"text"}
// answering a call, and {"channel":C,"payload":P} for an event.
// A message larger than 1 MiB or nested deeper than 64 levels is refused
// before it is parsed, and answered when its id can be read; no outside text
// makes the decoder recurse. Pure; thread-safe.
#pragma once
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/result.hpp"

namespace tesmarind {

// The page's calls are small; these bound what a hostile or broken page can
// make the host allocate and how deeply anything walks the parsed value.
inline constexpr std::size_t maxPageMessageBytes = std::size_t{1} << 20;
inline constexpr std::size_t maxPageMessageDepth = 64;

struct InvokeCall {
  std::uint64_t id;
  std::string command;
  nlohmann::json args;  // an object; {} when the page sent none
};
struct ListenCall {
  std::uint64_t id;
  std::string channel;
};
struct UnlistenCall {
  std::uint64_t id;
  std::string channel;
  std::uint64_t listener;
};
enum class WindowAction { Minimize, Close, StartDragging };
struct WindowCall {
  std::uint64_t id;
  WindowAction action;
};
using PageMessage = std::variant<InvokeCall, ListenCall, UnlistenCall, WindowCall>;

// A message the shell cannot act on. With an id the page gets a rejection;
// without one the message is dropped.
struct BadMessage {
  std::optional<std::uint64_t> id;
  std::string text;
};

Result<PageMessage, BadMessage> parsePageMessage(std::string_view text);

using CallOutcome = Result<nlohmann::json, std::string>;
std::string replyMessage(std::uint64_t id, const CallOutcome& outcome);
std::string eventMessage(std::string_view channel, const nlohmann::json& payload);

}  // namespace tesmarind
