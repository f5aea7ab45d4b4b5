#include "lib/command_bridge.hpp"

#include <exception>

#include "common/startup_trace.hpp"
#include "flow/initial_state.hpp"
#include "flow/install_command.hpp"
#include "flow/open_launcher.hpp"
#include "flow/repair_commands.hpp"
#include "lib/command_args.hpp"

namespace tesmarind {
namespace {

const nlohmann::json success{{"success", true}};

// Runs a body and turns an abnormal failure (out of memory, a thread that
// cannot be started) into a rejection instead of leaving the page waiting.
template <class Body>
CommandAnswer guarded(const Body& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace

CommandBridge::CommandBridge(Engine engine, std::shared_ptr<BlockingPool> pool)
    : engine_(std::move(engine)), pool_(std::move(pool)) {}

void CommandBridge::runBlocking(std::function<CommandAnswer(const Engine&)> body, CommandReply reply) {
  // The task holds its own copies of the engine, body and reply, so it refers to nothing in the
  // bridge. The reply is copied rather than moved because the catch below needs it when the task
  // cannot be posted.
  auto task = [engine = engine_, body = std::move(body), reply] { reply(guarded([&] { return body(engine); })); };
  try {
    pool_->post(std::move(task));
  } catch (const std::exception& e) {
    reply(std::unexpected(std::string(e.what())));
  }
}

void CommandBridge::invoke(std::string name, nlohmann::json args, CommandReply reply) {
  if (name == "get_state") TESMARIND_TRACE("get_state asked");
  if (name == "get_state") return runBlocking(getState, std::move(reply));
  if (name == "install") {
    auto opts = decodeInstallArgs(args);
    if (!opts) return reply(std::unexpected(opts.error()));
    return runBlocking([opts = *opts](const Engine& e) { return installCommand(e, opts); }, std::move(reply));
  }
  if (name == "repair") return runBlocking(repairCommand, std::move(reply));
  if (name == "close_launcher") return runBlocking(closeLauncherCommand, std::move(reply));
  if (name == "choose_folder") {
    // The dialog needs a window of the shell to belong to.
    auto picker = engine_.core().folderPicker;
    if (!picker) return reply(std::unexpected(std::string("current webview is not a WebviewWindow")));
    return runBlocking([picker](const Engine& e) { return chooseFolder(e, *picker); }, std::move(reply));
  }
  if (name == "retry") return reply(success);
  if (name == "cancel")
    return reply(guarded([&] {
      engine_.cancelRun();
      return success;
    }));
  if (name == "open_license")
    return reply(guarded([&] { return nlohmann::json{{"success", engine_.core().shell->showLicence()}}; }));
  if (name == "open_launcher") return reply(guarded([&] { return openLauncherCommand(engine_); }));
  reply(std::unexpected("command " + name + " not found"));
}

// The namespace is spelled out because the plain name would find this member, which takes no
// argument.
CloseDecision CommandBridge::shutdownOnClose() { return tesmarind::shutdownOnClose(engine_); }

}  // namespace tesmarind
