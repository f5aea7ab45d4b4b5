/*
 * Checks how the bridge takes a command by name and gives back one answer, either a JSON value or
 * a rejection text. Quick commands answer on the calling thread before invoke returns, and those
 * that may block answer from the pool. Problems with the command itself, an exception or a missing
 * thread among them, become rejections and send no event.
 */
#include "lib/command_bridge.hpp"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>

#include "doubles/refusing_threads.hpp"
#include "flow/engine_fixture.hpp"

namespace tesmarind::test {
namespace {

using nlohmann::json;

// The thread id is that of the thread that ran the callback, which is how the tests tell an
// immediate answer from one given by the pool.
struct Answer {
  Result<json, std::string> value = std::unexpected(std::string("no answer"));
  std::thread::id thread;
};

// Calls a command and waits for its one answer.
Answer call(CommandBridge& bridge, std::string name, json args = json::object()) {
  // The callback shares ownership of both objects because it may run on a pool thread and can
  // still be finishing when this function returns; references to locals could dangle.
  auto promise = std::make_shared<std::promise<Answer>>();
  auto answered = std::make_shared<std::atomic<int>>(0);
  bridge.invoke(std::move(name), std::move(args), [promise, answered](Result<json, std::string> r) {
    // A second set_value would throw inside the bridge, so further answers are merely counted and
    // show up in the check below.
    if (answered->fetch_add(1) == 0) promise->set_value({std::move(r), std::this_thread::get_id()});
  });
  auto future = promise->get_future();
  EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  auto a = future.get();
  EXPECT_EQ(answered->load(), 1);
  return a;
}

// The order matters: the engine comes from the base class and the pool is declared before the
// bridge, so both exist when the bridge is built from them.
struct BridgeFixture : EngineFixture {
  std::shared_ptr<BlockingPool> pool = std::make_shared<BlockingPool>(4);
  CommandBridge bridge{engine, pool};
};

TEST(CommandBridge, UnknownNamesAreRejectedCaseIncluded) {
  BridgeFixture f;
  // Names must match exactly, so another case, a trailing space and an empty name are all unknown.
  // The empty one yields two spaces in a row in the message.
  for (const char* name : {"Install", "GET_STATE", "install ", "uninstall", ""}) {
    const auto a = call(f.bridge, name);
    ASSERT_FALSE(a.value.has_value()) << name;
    EXPECT_EQ(a.value.error(), "command " + std::string(name) + " not found");
  }
  EXPECT_EQ(f.events->size(), 0u);
  EXPECT_EQ(f.jobs->spawned(), 0);
}

TEST(CommandBridge, ImmediateCommandsAnswerOnTheCallingThread) {
  BridgeFixture f;
  // A licence page that fails to open is an ordinary answer with success false, not a rejection.
  f.shell->setLicenceResult(false);
  const auto before = f.state();
  for (const auto& [name, answer] : std::vector<std::pair<std::string, json>>{{"retry", {{"success", true}}},
                                                                              {"open_license", {{"success", false}}}}) {
    const auto a = call(f.bridge, name);
    ASSERT_TRUE(a.value.has_value()) << name;
    EXPECT_EQ(*a.value, answer) << name;
    EXPECT_EQ(a.thread, std::this_thread::get_id()) << name;
  }
  EXPECT_EQ(f.shell->licenceCalls(), 1);
  EXPECT_EQ(f.state().runId, before.runId) << "retry changes nothing";

  const auto cancel = call(f.bridge, "cancel");
  EXPECT_EQ(*cancel.value, (json{{"success", true}}));
  EXPECT_EQ(cancel.thread, std::this_thread::get_id());
  // Cancel ends the current run by moving the run id on by one, even when no job is running.
  EXPECT_EQ(f.state().runId, before.runId + 1);
}

TEST(CommandBridge, BlockingCommandsAnswerFromThePool) {
  BridgeFixture f;
  f.picker->answer("D:\\");
  const auto a = call(f.bridge, "choose_folder");
  ASSERT_TRUE(a.value.has_value()) << a.value.error();
  // The picked folder is the parent; the answer already holds the launcher's own folder below it.
  EXPECT_EQ((*a.value)["folder"], "D:\\Tesmarind Launcher");
  EXPECT_NE(a.thread, std::this_thread::get_id());
}

TEST(CommandBridge, InstallWithoutOptsIsRejectedWithoutAnEvent) {
  BridgeFixture f;
  const auto a = call(f.bridge, "install", json::object());
  ASSERT_FALSE(a.value.has_value());
  // The arguments are refused before the engine is asked, so there is neither an event nor a job.
  EXPECT_EQ(a.value.error(), "command install missing required key opts");
  EXPECT_EQ(f.events->size(), 0u);
  EXPECT_EQ(f.jobs->spawned(), 0);
}

TEST(CommandBridge, InstallStartsARun) {
  BridgeFixture f;
  const auto a = call(f.bridge, "install", {{"opts", {{"folder", "D:\\Games"}}}});
  ASSERT_TRUE(a.value.has_value()) << a.value.error();
  EXPECT_EQ(*a.value, (json{{"success", true}}));
  EXPECT_EQ(f.jobs->spawned(), 1);
}

TEST(CommandBridge, ARunWithoutAThreadRejectsTheCommand) {
  EngineFixture plain;
  // The copied core differs from the fixture's in its spawner alone, so plain.events still shows
  // whatever the new engine would report.
  EngineCore core = plain.engine.core();
  core.jobs = std::make_shared<ThreadJobSpawner>(refusingThreads());
  CommandBridge bridge(Engine(core), std::make_shared<BlockingPool>(1));
  const auto a = call(bridge, "install", {{"opts", {{"folder", "D:\\Games"}}}});
  ASSERT_FALSE(a.value.has_value());
  EXPECT_EQ(a.value.error(), "cannot start the installation: the system has no thread to spare");
  EXPECT_EQ(plain.events->size(), 0u);
}

TEST(CommandBridge, AbnormalFailuresAreRejections) {
  struct ThrowingPicker final : FolderPicker {
    // Thrown while the command runs on the pool thread. The bridge has to catch it there and use
    // its text as the rejection, or the caller would wait for an answer that never comes.
    std::optional<std::string> pickFolder() override { throw std::runtime_error("dialog broke"); }
  };
  EngineFixture plain;
  EngineCore core = plain.engine.core();
  core.folderPicker = std::make_shared<ThrowingPicker>();
  CommandBridge throwing(Engine(core), std::make_shared<BlockingPool>(1));
  const auto a = call(throwing, "choose_folder");
  ASSERT_FALSE(a.value.has_value());
  EXPECT_EQ(a.value.error(), "dialog broke");

  // Without a picker the command is rejected with a fixed text instead of calling through the null
  // pointer.
  core.folderPicker = nullptr;
  CommandBridge windowless(Engine(core), std::make_shared<BlockingPool>(1));
  const auto b = call(windowless, "choose_folder");
  ASSERT_FALSE(b.value.has_value());
  EXPECT_EQ(b.value.error(), "current webview is not a WebviewWindow");
}

}  // namespace
}  // namespace tesmarind::test
