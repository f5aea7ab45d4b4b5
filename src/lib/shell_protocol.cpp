/*
 * Turns the page's JSON text into one typed call, and outcomes and events back into JSON text.
 * Parsing is strict first; only when that fails is the text parsed again leniently, to find an id
 * that the rejection can carry. After the id is read, each kind checks its own members and the
 * first one missing or of the wrong type decides the error.
 */
#include "lib/shell_protocol.hpp"

#include "lib/command_args.hpp"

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
  auto strict = parseCommandArgs(text);
  if (!strict) {
    // A key given twice anywhere refuses the whole message, whichever copy the
    // page meant. The call is rejected when its id can be told for sure.
    const json lenient = json::parse(text, nullptr, false);
    // With exceptions off, text that is not JSON gives a discarded value, which is not an object,
    // so no id is looked up in it.
    const json* id = lenient.is_object() ? member(lenient, "id") : nullptr;
    // With id 7 and "kind" given twice, the rejection carries 7; with "id" itself given twice,
    // neither copy can be relied on and the rejection has none.
    const bool idKnown = id != nullptr && id->is_number_unsigned() && strict.error() != "duplicate field `id`";
    if (lenient.is_discarded()) return std::unexpected(BadMessage{std::nullopt, "message is not a JSON object"});
    return std::unexpected(
        BadMessage{idKnown ? std::optional(id->get<std::uint64_t>()) : std::nullopt, strict.error()});
  }
  const json& message = *strict;
  if (!message.is_object()) return std::unexpected(BadMessage{std::nullopt, "message is not a JSON object"});
  const json* idValue = member(message, "id");
  // Negative and fractional numbers are refused here too, since the parser stores only
  // non-negative integers as unsigned.
  if (idValue == nullptr || !idValue->is_number_unsigned())
    return std::unexpected(BadMessage{std::nullopt, "message has no id"});
  const std::uint64_t id = idValue->get<std::uint64_t>();
  // From here on every refusal carries the id, so the page's waiting promise can be rejected.
  auto bad = [id](std::string why) { return std::unexpected(BadMessage{id, std::move(why)}); };

  std::optional<std::string> kind = textMember(message, "kind");
  if (!kind) return bad("message has no kind");
  if (*kind == "invoke") {
    std::optional<std::string> command = textMember(message, "command");
    if (!command) return bad("invoke needs a command name");
    const json* args = member(message, "args");
    // Absent and null arguments both become an empty object, so the command always receives an
    // object.
    if (args == nullptr || args->is_null()) return InvokeCall{id, *command, json::object()};
    if (!args->is_object()) return bad("command arguments must be a JSON object");
    return InvokeCall{id, *command, *args};
  }
  if (*kind == "listen" || *kind == "unlisten") {
    std::optional<std::string> channel = textMember(message, "channel");
    if (!channel) return bad(*kind + " needs a channel");
    if (*kind == "listen") return ListenCall{id, *channel};
    const json* listener = member(message, "listener");
    if (listener == nullptr || !listener->is_number_unsigned()) return bad("unlisten needs a listener");
    return UnlistenCall{id, *channel, listener->get<std::uint64_t>()};
  }
  if (*kind == "window") {
    std::optional<std::string> action = textMember(message, "action");
    // A missing action equals none of these texts and ends in the same error as an unknown one.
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
