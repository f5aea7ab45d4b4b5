/*
 * Checks how ShellApplication ties a page host, a setup callable and a registered engine together,
 * and which exit code run() returns. Commands from the page go to the backend given to manage, and
 * the first one registered stays. Without a backend, commands are answered with an error and the
 * window can still close.
 */
#include "lib/shell_application.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "doubles/fake_page_host.hpp"
#include "doubles/fake_shell_backend.hpp"

namespace tesmarind {
namespace {

using nlohmann::json;

TEST(ShellApplication, SetupRegistersTheEngineOnceAndOpensTheWindow) {
  test::FakePageHost* host = nullptr;
  auto first = std::make_shared<test::FakeShellBackend>();
  // The answer names its backend, so the page thread can tell which of the two was used.
  first->script("get_state", [](const json&, ShellReply reply) { reply(json{{"from", "first"}}); });
  auto second = std::make_shared<test::FakeShellBackend>();
  bool secondKept = true;
  std::thread page;  // joined before the host goes

  auto built = ShellApplication::build({[&host](ShellBackend& backend) {
                                          auto made = std::make_unique<test::FakePageHost>(backend);
                                          host = made.get();
                                          return made;
                                        },
                                        [&](ShellApplication& app) {
                                          EXPECT_TRUE(app.manage(first));
                                          // The second registration returns false and changes
                                          // nothing: get_state still answers "first", and the
                                          // second backend records no call.
                                          secondKept = app.manage(second);
                                          ASSERT_TRUE(app.createWindow([](std::string) {}));
                                          // The page side needs its own thread, because it waits
                                          // for a reply while run() is working on the main thread.
                                          page = std::thread([&app, &host] {
                                            host->page({{"id", 1}, {"kind", "invoke"}, {"command", "get_state"}});
                                            auto reply = host->waitForReply(1);
                                            // 7 stands for the right answer and 3 for a missing or
                                            // wrong one. Neither is 0, so a normal close can't be
                                            // mistaken for either.
                                            app.exit(reply && (*reply)["value"]["from"] == "first" ? 7 : 3);
                                          });
                                        }});
  ASSERT_TRUE(built) << built.error();
  EXPECT_EQ((*built)->run(), 7);
  page.join();
  EXPECT_TRUE(host->opened());
  EXPECT_FALSE(secondKept);
  EXPECT_TRUE(second->calls().empty());
}

TEST(ShellApplication, WithoutAnEngineCommandsAreRejectedAndTheWindowMayClose) {
  test::FakePageHost* host = nullptr;
  auto built = ShellApplication::build({[&host](ShellBackend& backend) {
                                          auto made = std::make_unique<test::FakePageHost>(backend);
                                          host = made.get();
                                          return made;
                                        },
                                        [&host](ShellApplication&) {
                                          // Both messages are posted from the setup callable
                                          // without waiting for replies, so no page thread is
                                          // needed. The close request is what lets run() return 0.
                                          host->page({{"id", 1}, {"kind", "invoke"}, {"command", "get_state"}});
                                          host->page({{"id", 2}, {"kind", "window"}, {"action", "close"}});
                                        }});
  ASSERT_TRUE(built);
  EXPECT_EQ((*built)->run(), 0);
  // Read after run() has returned, while built still keeps the host alive. The command was
  // answered with an error and not left open.
  EXPECT_EQ((*host->waitForReply(1))["error"], "no engine is registered for the commands");
}

}  // namespace
}  // namespace tesmarind
