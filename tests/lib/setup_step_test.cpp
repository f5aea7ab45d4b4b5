#include "lib/setup_step.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "doubles/fake_app_window.hpp"
#include "flow/engine_fixture.hpp"
#include "support/packed_assets.hpp"
#include "support/shell_client.hpp"
#include "support/signed_release.hpp"

namespace tesmarind {
namespace {

using nlohmann::json;

struct Page {
  explicit Page(const std::string& address)
      : port(static_cast<std::uint16_t>(std::stoi(address.substr(17, address.find('/', 17) - 17)))),
        ws(port, test::exchangeSecret(port, address), "http://127.0.0.1:" + std::to_string(port)) {}
  std::uint16_t port;
  test::WsClient ws;
};

TEST(SetupStep, ConnectsThePageToTheEngineAndItsEventsToThePage) {
  test::PackedAssets assets;
  assets.add("/index.html", "<p>page</p>");
  test::EngineFixture f;
  test::serve(*f.sizeHttp, test::makeRelease("1.2.10", std::string(524288, 'x')));
  std::shared_ptr<EventSink> sink;
  auto window = std::make_unique<test::FakeAppWindow>();
  test::FakeAppWindow* seen = window.get();
  StartFailure failure;
  auto step = makeSetupStep(
      [&](std::shared_ptr<EventSink> events) {
        sink = std::move(events);
        return f.engine;
      },
      failure);
  auto built = ShellApplication::build({assets.table(), std::move(window), [&](ShellApplication& app) {
                                          step(app);
                                          std::thread([&app, seen, &sink] {
                                            Page page(seen->addresses().front());
                                            auto state = page.ws.call({{"id", 1}, {"kind", "invoke"}, {"command", "get_state"}});
                                            auto unknown = page.ws.call({{"id", 2}, {"kind", "invoke"}, {"command", "Install"}});
                                            (void)page.ws.call({{"id", 3}, {"kind", "listen"}, {"channel", "installer:event"}});
                                            sink->emit(eventPayload("progress", json{{"percent", 5.0}}));
                                            auto event = page.ws.receive();
                                            const bool ok = state && (*state)["value"]["size"] == 0.5 && unknown &&
                                                            (*unknown)["error"] == "command Install not found" &&
                                                            event && (*event)["payload"]["event"] == "progress";
                                            // Nothing runs, so the engine lets the window close.
                                            auto closed = page.ws.call({{"id", 4}, {"kind", "window"}, {"action", "close"}});
                                            if (!ok || !closed || (*closed)["value"]["closed"] != true) app.exit(3);
                                          }).detach();
                                        }});
  ASSERT_TRUE(built) << built.error();
  EXPECT_EQ((*built)->run(), 0);
  EXPECT_FALSE(failure.text());
  EXPECT_EQ(seen->actions(), std::vector<std::string>{"close"});
}

TEST(SetupStep, AWindowThatCannotOpenIsTheStartFailureAndExitCodeOne) {
  test::PackedAssets assets;
  assets.add("/index.html", "<p>page</p>");
  test::EngineFixture f;
  for (const bool earlierFailure : {false, true}) {
    auto window = std::make_unique<test::FakeAppWindow>();
    window->failOpen("Microsoft Edge is not installed");
    StartFailure failure;
    if (earlierFailure) failure.record("first");
    auto built = ShellApplication::build(
        {assets.table(), std::move(window), makeSetupStep([&](std::shared_ptr<EventSink>) { return f.engine; }, failure)});
    ASSERT_TRUE(built) << built.error();
    EXPECT_EQ((*built)->run(), 1);
    EXPECT_EQ(failure.text(), earlierFailure ? "first" : "Microsoft Edge is not installed");
  }
}

}  // namespace
}  // namespace tesmarind
