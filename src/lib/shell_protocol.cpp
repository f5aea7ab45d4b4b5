#include "lib/shell_protocol.hpp"

#include "lib/command_args.hpp"
#include "lib/page_message_scan.hpp"

namespace tesmarind {
namespace {

using nlohmann::json;

// Invalid UTF-8 from a system text must not stop a reply: it is replaced.
std::string dumpText(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// The pointer refers into the object and is valid only while that lives. A member that is present
// but null gives a non-null pointer, unlike an absent one.
const json* member(const json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> textMember(const json& object, const char* key) {
  const json* value = member(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

}  // namespace

Result<PageMessage, BadMessage> parsePageMessage(std::string_view text) {
  // One read that builds nothing comes first: the limits hold before the
  // parser allocates, and every refusal can still name the call it answers.
  const MessageScan scan = scanPageMessage(text);
  auto refuse = [&scan](std::string why) { return std::unexpected(BadMessage{scan.id, std::move(why)}); };
  if (text.size() > maxPageMessageBytes)
    return refuse("message is larger than " + std::to_string(maxPageMessageBytes) + " bytes");
  if (scan.depth > maxPageMessageDepth)
    return refuse("message is nested deeper than " + std::to_string(maxPageMessageDepth) + " levels");

  // A key given twice anywhere refuses the whole message, whichever copy the
  // page meant; a doubled id leaves the scan without one, so nothing answers.
  auto strict = parseCommandArgs(text);
  if (!strict) {
    if (strict.error().starts_with("duplicate field")) return refuse(std::move(strict.error()));
    return refuse("message is not valid JSON");
  }
  json& message = *strict;
  if (!message.is_object()) return std::unexpected(BadMessage{std::nullopt, "message is not a JSON object"});
  const json* idValue = member(message, "id");
  if (idValue == nullptr || !idValue->is_number_unsigned())
    return std::unexpected(BadMessage{std::nullopt, "message has no id"});
  const std::uint64_t id = idValue->get<std::uint64_t>();
  auto bad = [id](std::string why) { return std::unexpected(BadMessage{id, std::move(why)}); };

  std::optional<std::string> kind = textMember(message, "kind");
  if (!kind) return bad("message has no kind");
  if (*kind == "invoke") {
    std::optional<std::string> command = textMember(message, "command");
    if (!command) return bad("invoke needs a command name");
    auto args = message.find("args");
    if (args == message.end() || args->is_null()) return InvokeCall{id, std::move(*command), json::object()};
    if (!args->is_object()) return bad("command arguments must be a JSON object");
    // The page's arguments change hands, never copies: they may be up to the
    // size limit, and the parsed message is not used again.
    return InvokeCall{id, std::move(*command), std::move(*args)};
  }
  if (*kind == "listen" || *kind == "unlisten") {
    std::optional<std::string> channel = textMember(message, "channel");
    if (!channel) return bad(*kind + " needs a channel");
    if (*kind == "listen") return ListenCall{id, std::move(*channel)};
    const json* listener = member(message, "listener");
    if (listener == nullptr || !listener->is_number_unsigned()) return bad("unlisten needs a listener");
    return UnlistenCall{id, std::move(*channel), listener->get<std::uint64_t>()};
  }
  if (*kind == "window") {
    std::optional<std::string> action = textMember(message, "action");
    if (action == "minimize") return WindowCall{id, WindowAction::Minimize};
    if (action == "close") return WindowCall{id, WindowAction::Close};
    if (action == "startDragging") return WindowCall{id, WindowAction::StartDragging};
    return bad("unknown window action");
  }
  return bad("unknown message kind " + *kind);
}

std::string replyMessage(std::uint64_t id, const CallOutcome& outcome) {
  json reply = {{"id", id}, {"ok", outcome.has_value()}};
  if (outcome)
    reply["value"] = *outcome;
  else
    reply["error"] = outcome.error();
  return dumpText(reply);
}

// An event has no id, which is how the page's script tells it from a reply.
std::string eventMessage(std::string_view channel, const json& payload) {
  return dumpText(json{{"channel", channel}, {"payload", payload}});
}

}  // namespace tesmarind
