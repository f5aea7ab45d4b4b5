/*
 * Runs the whole start of the application with a fake page host and the step made by
 * makeSetupStep, which joins the engine to the page. ShellApplication::build takes two callables,
 * one that makes the host and one that sets the application up. In the first test a second thread
 * plays the page while run() works on the main thread. The second test makes the window or the web
 * view fail and checks the exit code and the text kept in StartFailure.
 */
#include "lib/setup_step.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "doubles/fake_page_host.hpp"
#include "flow/engine_fixture.hpp"
#include "support/signed_release.hpp"

namespace tesmarind {
namespace {

using nlohmann::json;

TEST(SetupStep, ConnectsThePageToTheEngineAndItsEventsToThePage) {
  test::EngineFixture f;
  // The payload has 524288 bytes, half of 1048576, which is why get_state is expected to report a
  // size of 0.5 further down.
  test::serve(*f.sizeHttp, test::makeRelease("1.2.10", std::string(524288, 'x')));
  std::shared_ptr<EventSink> sink;
  test::FakePageHost* host = nullptr;
  std::thread page;  // the page's side; joined before the host goes
  StartFailure failure;
  // The factory keeps a second reference to the event sink, so the page thread can emit an event
  // as the engine would.
  auto step = makeSetupStep(
      [&](std::shared_ptr<EventSink> events) {
        sink = std::move(events);
        return f.engine;
      },
      failure);
  auto built = ShellApplication::build({[&host](ShellBackend& backend) {
                                          auto made = std::make_unique<test::FakePageHost>(backend);
                                          // The application owns the host, and this raw pointer
                                          // stays usable while built is alive. The checks after
                                          // run() rely on that.
                                          host = made.get();
                                          return made;
                                        },
                                        [&](ShellApplication& app) {
                                          // The step goes before the thread starts, because the
                                          // thread uses the sink that the factory stores.
                                          step(app);
                                          page = std::thread([&host, &sink, &app] {
                                            host->page({{"id", 1}, {"kind", "invoke"}, {"command", "get_state"}});
                                            // Command names are case-sensitive: "Install" with a
                                            // capital is unknown and comes back as an error.
                                            host->page({{"id", 2}, {"kind", "invoke"}, {"command", "Install"}});
                                            host->page({{"id", 3}, {"kind", "listen"}, {"channel", "installer:event"}});
                                            auto state = host->waitForReply(1);
                                            auto unknown = host->waitForReply(2);
                                            (void)host->waitForReply(3);
                                            // Emitted after the reply to the listen call has been
                                            // awaited, since an event without a listener would be
                                            // lost.
                                            sink->emit(eventPayload("progress", json{{"percent", 5.0}}));
                                            auto event = host->waitForEvent("installer:event");
                                            const bool ok = state && (*state)["value"]["size"] == 0.5 && unknown &&
                                                            (*unknown)["error"] == "command Install not found" &&
                                                            event && (*event)["payload"]["event"] == "progress";
                                            // Nothing runs, so the engine lets the window close.
                                            host->page({{"id", 4}, {"kind", "window"}, {"action", "close"}});
                                            auto closed = host->waitForReply(4);
                                            // A failed check ends the application with code 3, so
                                            // the main thread sees it as a result of run() other
                                            // than 0. When all is well, the close request ends it
                                            // with 0.
                                            if (!ok || !closed || (*closed)["value"]["closed"] != true) app.exit(3);
                                          });
                                        }});
  ASSERT_TRUE(built) << built.error();
  EXPECT_EQ((*built)->run(), 0);
  page.join();
  EXPECT_FALSE(failure.text());
  EXPECT_EQ(host->actions(), std::vector<std::string>{"close"});
}

TEST(SetupStep, AWindowOrWebViewThatCannotComeUpIsTheStartFailureAndExitCodeOne) {
  test::EngineFixture f;
  // The window cannot be made; the web view fails after the window opened;
  // either after an earlier failure was recorded (only the first is shown).
  for (const bool later : {false, true}) {
    // Two flags give four runs, each with a fresh StartFailure so that no text carries over.
    for (const bool earlierFailure : {false, true}) {
      StartFailure failure;
      // The first recorded text wins: with "first" already there, the later window or web view
      // error must not replace it.
      if (earlierFailure) failure.record("first");
      std::thread webView;  // fails the web view once the window is open; joined before the host goes
      auto built =
          ShellApplication::build({[later, &webView](ShellBackend& backend) {
                                     auto made = std::make_unique<test::FakePageHost>(backend);
                                     // Set before the host is handed over, so the failure is in
                                     // place when the window is to be opened.
                                     if (!later) made->failOpen("cannot create the window");
                                     test::FakePageHost* raw = made.get();
                                     if (later)
                                       webView = std::thread([raw] {
                                         // Waits at most 500 times 10 ms, about 5 seconds, for the
                                         // window to open. The limit keeps the thread from waiting
                                         // forever, so the join below can finish.
                                         for (int i = 0; i < 500 && !raw->opened(); ++i)
                                           std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                         raw->failLater("WebView2: the browser failed");
                                       });
                                     return made;
                                   },
                                   makeSetupStep([&](std::shared_ptr<EventSink>) { return f.engine; }, failure)});
      ASSERT_TRUE(built) << built.error();
      // The build itself succeeds in all four runs. The failure shows in the result of run(),
      // which is 1 with or without an earlier failure.
      EXPECT_EQ((*built)->run(), 1);
      // The thread exists just in the runs where the web view fails later, and joining one that
      // was not started would throw.
      if (webView.joinable()) webView.join();
      EXPECT_EQ(failure.text(), earlierFailure ? "first"
                                : later        ? "WebView2: the browser failed"
                                               : "cannot create the window");
    }
  }
}

}  // namespace
}  // namespace tesmarind
