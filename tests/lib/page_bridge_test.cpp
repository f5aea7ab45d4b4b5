#include "lib/page_bridge.hpp"

#include <gtest/gtest.h>

#include "doubles/fake_page_host.hpp"
#include "doubles/fake_shell_backend.hpp"

namespace tesmarind {
namespace {

using nlohmann::json;

// The host refers to the backend, so the backend is declared first: it is built before the host
// and destroyed after it.
struct BridgeTest : ::testing::Test {
  test::FakeShellBackend backend;
  test::FakePageHost host{backend};

  // Sends one message and waits for the reply with the same id, so calls made this way run one
  // after another. If no reply comes, the result is a null json, which differs from any expected
  // object.
  json call(std::uint64_t id, json message) {
    message["id"] = id;
    host.page(message);
    auto reply = host.waitForReply(id);
    return reply ? *reply : json();
  }
};

TEST_F(BridgeTest, CommandsGoToTheProgramAndTheirAnswersAndRejectionsBack) {
  // The scripted command returns its own arguments under "seen", which shows what reached the
  // backend.
  backend.script("get_state", [](const json& args, ShellReply reply) { reply(json{{"seen", args}}); });
  const json ok = call(1, {{"kind", "invoke"}, {"command", "get_state"}, {"args", {{"a", 1}}}});
  EXPECT_EQ(ok, (json{{"id", 1}, {"ok", true}, {"value", {{"seen", {{"a", 1}}}}}}));
  const json missing = call(2, {{"kind", "invoke"}, {"command", "get_state"}});
  EXPECT_EQ(missing["value"]["seen"], json::object()) << "no args is an empty object";
  const json unknown = call(3, {{"kind", "invoke"}, {"command", "nope"}});
  EXPECT_EQ(unknown, (json{{"id", 3}, {"ok", false}, {"error", "unknown command nope"}}));
  const json badKind = call(4, {{"kind", "teleport"}});
  EXPECT_FALSE(badKind["ok"]);
}

TEST_F(BridgeTest, AKeyGivenTwiceRefusesTheMessageAndChangesNothing) {
  backend.script("install", [](const json&, ShellReply reply) { reply(json{{"success", true}}); });
  // Anywhere in the message: the arguments, the message itself.
  host.pageText(R"({"id":7,"kind":"invoke","command":"install","args":{"opts":{"folder":"C:\\A","folder":"C:\\B"}}})");
  host.pageText(R"({"id":8,"kind":"invoke","command":"get_state","command":"install"})");
  // With the id itself doubled, the call cannot be told: no answer at all.
  host.pageText(R"({"id":9,"id":10,"kind":"invoke","command":"install"})");
  const auto first = host.waitForReply(7);
  const auto second = host.waitForReply(8);
  ASSERT_TRUE(first && second);
  EXPECT_EQ((*first)["error"], "duplicate field `folder`");
  EXPECT_EQ((*second)["error"], "duplicate field `command`");
  // 200 ms leave time for a late answer. Both ids come from the same message, so 1 ms more is
  // enough for the second.
  EXPECT_FALSE(host.waitForReply(9, std::chrono::milliseconds(200)));
  EXPECT_FALSE(host.waitForReply(10, std::chrono::milliseconds(1)));
  EXPECT_TRUE(backend.calls().empty()) << "nothing reached the program";
}

TEST_F(BridgeTest, OversizedAndDeepMessagesAreAnsweredWithARejectionAndTheBridgeGoesOn) {
  backend.script("get_state", [](const json&, ShellReply reply) { reply(json{{"ok", 1}}); });
  host.pageText(R"({"id":1,"kind":"invoke","command":"get_state","args":{"a":)" + std::string(100000, '[') +
                std::string(100000, ']') + "}}");
  host.pageText(R"({"id":2,"kind":"invoke","command":"get_state","args":{"a":")" + std::string(8 << 20, 'x') + "\"}}");
  const auto deep = host.waitForReply(1);
  const auto large = host.waitForReply(2);
  ASSERT_TRUE(deep && large);
  EXPECT_EQ(*deep, (json{{"id", 1}, {"ok", false}, {"error", "message is nested deeper than 64 levels"}}));
  EXPECT_EQ(*large, (json{{"id", 2}, {"ok", false}, {"error", "message is larger than 1048576 bytes"}}));
  EXPECT_TRUE(backend.calls().empty()) << "neither reached the program";
  EXPECT_EQ(call(3, {{"kind", "invoke"}, {"command", "get_state"}})["value"], (json{{"ok", 1}}));
}

TEST_F(BridgeTest, MessagesFromAnyOtherOriginAreIgnored) {
  backend.script("install", [](const json&, ShellReply reply) { reply(json{{"success", true}}); });
  const json message = {{"id", 1}, {"kind", "invoke"}, {"command", "install"}};
  // The first source has the right host name as the start of a longer one. In the second it stands
  // before the @, where it is user information and the real host is evil.test. The third uses
  // http.
  for (const char* source :
       {"https://tesmarindsetup.invalid.evil.test/index.html", "https://tesmarindsetup.invalid@evil.test/index.html",
        "http://tesmarindsetup.invalid/x", "https://evil.test/index.html", "about:blank", ""})
    host.page(message, source);
  // Window requests are held to the same origin rule as commands, which the empty action list
  // below confirms.
  host.page({{"id", 2}, {"kind", "window"}, {"action", "minimize"}}, "https://evil.test/");
  EXPECT_FALSE(host.waitForReply(1, std::chrono::milliseconds(200)));
  EXPECT_TRUE(backend.calls().empty());
  EXPECT_TRUE(host.actions().empty());
}

TEST_F(BridgeTest, EventsReachThePageOnlyWhileItListens) {
  // Nobody listens yet, so this event is dropped and not kept for later. Otherwise the count at
  // the end would be 2.
  host.publish(eventChannel, {{"event", "early"}});
  const json listener = call(1, {{"kind", "listen"}, {"channel", "installer:event"}});
  ASSERT_TRUE(listener["ok"]);
  host.publish(eventChannel, {{"event", "progress"}});
  host.publish("other:channel", {{"event", "elsewhere"}});
  const auto event = host.waitForEvent(eventChannel);
  ASSERT_TRUE(event);
  EXPECT_EQ(*event, (json{{"channel", "installer:event"}, {"payload", {{"event", "progress"}}}}));

  // The listener is named by the value that the listen call returned, not by that call's id.
  EXPECT_TRUE(call(2, {{"kind", "unlisten"}, {"channel", "installer:event"}, {"listener", listener["value"]}})["ok"]);
  host.publish(eventChannel, {{"event", "after-unlisten"}});
  (void)call(3, {{"kind", "window"}, {"action", "minimize"}});  // everything sent before it has arrived
  // Replies carry an id and events a channel, so counting messages with a channel leaves the
  // replies out.
  std::size_t events = 0;
  for (const auto& m : host.messages())
    if (m.contains("channel")) ++events;
  EXPECT_EQ(events, 1u) << "only the event sent while listening";
}

TEST(PageBridge, ANewDocumentForgetsTheListeners) {
  test::FakeShellBackend backend;
  struct Window final : PageWindow {
    void minimize() override {}
    void startDragging() override {}
    void close() override {}
  } window;
  struct Outbox final : PageOutbox {
    void send(std::string message) override { sent.push_back(json::parse(message)); }
    std::vector<json> sent;
  };
  auto outbox = std::make_shared<Outbox>();
  // With its own outbox the bridge can be called on this thread, and the messages counted straight
  // after the calls.
  PageBridge bridge(backend, window, outbox);
  bridge.receive(pageAddress(), R"({"id":1,"kind":"listen","channel":"installer:event"})");
  bridge.publish(eventChannel, {{"event", "a"}});
  bridge.documentReset();
  bridge.publish(eventChannel, {{"event", "b"}});
  // The listen reply is sent[0] and event "a" is sent[1]. Event "b" comes after the reset, so a
  // third message would mean the old listener was still registered.
  ASSERT_EQ(outbox->sent.size(), 2u);
  EXPECT_EQ(outbox->sent[1]["payload"]["event"], "a");
}

TEST_F(BridgeTest, WindowRequestsAndTheCloseRules) {
  EXPECT_TRUE(call(1, {{"kind", "window"}, {"action", "minimize"}})["ok"]);
  EXPECT_TRUE(call(2, {{"kind", "window"}, {"action", "startDragging"}})["ok"]);
  EXPECT_EQ(host.actions(), (std::vector<std::string>{"minimize", "drag"}));

  // Refused while the launcher's installer runs: the window stays.
  backend.allowClose(false);
  // A refused close is still an answered call: its value says closed is false, and the window's
  // action list stays at two entries.
  EXPECT_EQ(call(3, {{"kind", "window"}, {"action", "close"}})["value"], (json{{"closed", false}}));
  EXPECT_EQ(host.actions().size(), 2u);
  // A close from outside the page follows the same rule.
  backend.allowClose(true);
  EXPECT_EQ(call(4, {{"kind", "window"}, {"action", "close"}})["value"], (json{{"closed", true}}));
  EXPECT_EQ(host.actions().back(), "close");
  EXPECT_EQ(host.run(), 0);
}

}  // namespace
}  // namespace tesmarind
