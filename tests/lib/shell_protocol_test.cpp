/*
 * Checks the text format between page and shell in both directions. parsePageMessage turns a JSON
 * text into one of several call types, or into an error that carries the id if one could be read.
 * replyMessage and eventMessage build the texts that go back.
 */
#include "lib/shell_protocol.hpp"

#include <gtest/gtest.h>

namespace tesmarind {
namespace {

using nlohmann::json;

TEST(ShellProtocol, ReadsThePagesCalls) {
  auto invoke = parsePageMessage(R"({"id":7,"kind":"invoke","command":"install","args":{"opts":{"folder":"C:\\x"}}})");
  ASSERT_TRUE(invoke);
  // std::get throws if the variant holds another type, so this also checks that the kind chose the
  // right call.
  const auto& call = std::get<InvokeCall>(*invoke);
  EXPECT_EQ(call.id, 7u);
  EXPECT_EQ(call.command, "install");
  EXPECT_EQ(call.args, json::parse(R"({"opts":{"folder":"C:\\x"}})"));

  auto noArgs = parsePageMessage(R"({"id":1,"kind":"invoke","command":"get_state"})");
  ASSERT_TRUE(noArgs);
  // Missing args are read as an empty object, so a command gets an object either way.
  EXPECT_EQ(std::get<InvokeCall>(*noArgs).args, json::object());

  auto listen = parsePageMessage(R"({"id":2,"kind":"listen","channel":"installer:event"})");
  ASSERT_TRUE(listen);
  EXPECT_EQ(std::get<ListenCall>(*listen).channel, "installer:event");

  auto unlisten = parsePageMessage(R"({"id":3,"kind":"unlisten","channel":"installer:event","listener":4})");
  ASSERT_TRUE(unlisten);
  // The listener, 4, is a separate number from the call's own id, 3.
  EXPECT_EQ(std::get<UnlistenCall>(*unlisten).listener, 4u);

  const std::pair<const char*, WindowAction> actions[] = {{"minimize", WindowAction::Minimize},
                                                          {"close", WindowAction::Close},
                                                          {"startDragging", WindowAction::StartDragging}};
  for (auto [name, action] : actions) {
    auto window = parsePageMessage(std::string(R"({"id":5,"kind":"window","action":")") + name + "\"}");
    ASSERT_TRUE(window) << name;
    EXPECT_EQ(std::get<WindowCall>(*window).action, action);
  }
}

TEST(ShellProtocol, MalformedCallsAreRefusedWithTheirIdWhenThereIsOne) {
  // The flag tells whether the error carries an id. That takes an object with a non-negative
  // integer id: -1 and the string "1" don't count. Once the id is readable, a fault elsewhere
  // keeps it, so {"id":1} without a kind can still be answered.
  const std::pair<const char*, bool> cases[] = {
      {"not json", false},
      {"[1,2]", false},
      {R"({"kind":"invoke","command":"x"})", false},
      {R"({"id":-1,"kind":"invoke","command":"x"})", false},
      {R"({"id":"1","kind":"invoke","command":"x"})", false},
      {R"({"id":1})", true},
      {R"({"id":1,"kind":"invoke"})", true},
      {R"({"id":1,"kind":"invoke","command":3})", true},
      {R"({"id":1,"kind":"invoke","command":"x","args":[1]})", true},
      {R"({"id":1,"kind":"invoke","command":"x","args":"a"})", true},
      {R"({"id":1,"kind":"listen"})", true},
      {R"({"id":1,"kind":"unlisten","channel":"c"})", true},
      {R"({"id":1,"kind":"window","action":"maximize"})", true},
      {R"({"id":1,"kind":"emit","channel":"c"})", true},
  };
  for (auto [text, hasId] : cases) {
    auto parsed = parsePageMessage(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error().id.has_value(), hasId) << text;
    EXPECT_FALSE(parsed.error().text.empty());
  }
}

TEST(ShellProtocol, RepliesAndEvents) {
  // Both sides are parsed before comparing, so the order of keys and the spacing don't matter.
  EXPECT_EQ(json::parse(replyMessage(3, json{{"success", true}})),
            json::parse(R"({"id":3,"ok":true,"value":{"success":true}})"));
  // An unexpected value selects the failure form: ok is false, and error takes the place of value.
  EXPECT_EQ(json::parse(replyMessage(4, std::unexpected(std::string("command install missing required key opts")))),
            json::parse(R"({"id":4,"ok":false,"error":"command install missing required key opts"})"));
  // A null inside the payload stays as a key with null and isn't dropped.
  EXPECT_EQ(json::parse(eventMessage("installer:event", json{{"event", "done"}, {"data", nullptr}})),
            json::parse(R"({"channel":"installer:event","payload":{"event":"done","data":null}})"));
  // A system text with broken UTF-8 still makes a valid message.
  std::string reply = replyMessage(5, std::unexpected(std::string("bad \xff byte")));
  // With exceptions switched off, a text that can't be parsed gives a discarded value, which the
  // check can test.
  EXPECT_FALSE(json::parse(reply, nullptr, false).is_discarded());
}

}  // namespace
}  // namespace tesmarind
