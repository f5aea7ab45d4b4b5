// Any bytes as a message from the page. Beyond not crashing (the scan and the
// parser must take any nesting without recursing), the decoder must keep its
// limits, agree with the JSON parser about the call's id, accept no message
// with a key given twice, and answer in valid JSON.
// An input starting with the byte 0xFE has its first '~' widened to a run that
// brings the text to within 16 bytes of the size limit, so the limit itself is
// explored although libFuzzer's inputs are small.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lib/page_message_scan.hpp"
#include "lib/shell_protocol.hpp"

namespace {

using nlohmann::json;
using namespace tesmarind;

void check(bool ok) {
  if (!ok) std::abort();
}

std::string messageText(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  if (size < 2 || data[0] != 0xFE) return text;
  const std::size_t wanted = maxPageMessageBytes - 8 + data[1] % 16;
  text.erase(0, 2);
  const auto mark = text.find('~');
  if (mark != std::string::npos && text.size() < wanted) text.insert(mark, wanted - text.size(), 'x');
  return text;
}

// Whether some object in the (already depth-limited) text has a key twice.
bool hasDuplicateKey(const std::string& text) {
  std::vector<std::vector<std::string>> open;
  bool duplicate = false;
  json::parser_callback_t watch = [&](int, json::parse_event_t event, json& value) {
    if (event == json::parse_event_t::object_start) open.emplace_back();
    if (event == json::parse_event_t::object_end && !open.empty()) open.pop_back();
    if (event == json::parse_event_t::key && !open.empty()) {
      const auto& key = value.get_ref<const std::string&>();
      for (const auto& seen : open.back()) duplicate = duplicate || seen == key;
      open.back().push_back(key);
    }
    return true;
  };
  (void)json::parse(text, watch, false);
  return duplicate;
}

std::uint64_t idOf(const PageMessage& message) {
  return std::visit([](const auto& call) { return call.id; }, message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = messageText(data, size);
  const MessageScan scan = scanPageMessage(text);
  auto message = parsePageMessage(text);

  if (message) {
    check(text.size() <= maxPageMessageBytes && scan.depth <= maxPageMessageDepth);
    check(scan.id == idOf(*message));
    check(!hasDuplicateKey(text));
    if (const auto* invoke = std::get_if<InvokeCall>(&*message)) {
      check(invoke->args.is_object());
      // The answer carrying the arguments back is valid JSON with the call's id.
      const json reply = json::parse(replyMessage(invoke->id, invoke->args), nullptr, false);
      check(!reply.is_discarded() && reply["id"] == invoke->id && reply["value"] == invoke->args);
    }
    return 0;
  }

  const auto& refused = message.error();
  check(!refused.text.empty());
  check(refused.id == scan.id || !refused.id);
  // Within the limits, an id the scan reads is the one the parser reads.
  if (scan.id && text.size() <= maxPageMessageBytes && scan.depth <= maxPageMessageDepth) {
    const json parsed = json::parse(text, nullptr, false);
    if (!parsed.is_discarded()) {
      check(parsed.is_object() && parsed.contains("id") && parsed["id"].is_number_unsigned());
      check(parsed["id"].get<std::uint64_t>() == *scan.id);
    }
  }
  const json reply = json::parse(replyMessage(refused.id.value_or(0), std::unexpected(refused.text)), nullptr, false);
  check(!reply.is_discarded());
  return 0;
}
