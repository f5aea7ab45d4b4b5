// Runs the loopback shell with the embedded page and a scripted program behind
// it, for browser tests of the shell itself. The window's requests (including
// the address to open) are appended to the file named on the command line.
//
//   shell_harness <window file>
//
// Commands: get_state answers a fresh machine; echo answers its arguments;
// reject rejects with args.message; emit sends args.events on "installer:event"
// in order and then answers; allow_close sets whether a close is allowed
// (args.allow); calls answers the names of the commands received so far. The
// other commands of the page answer {"success": true}. Exits with the shell's code.
#include <iostream>
#include <mutex>
#include <vector>

#include "lib/harness_window.hpp"
#include "lib/loopback_shell.hpp"

namespace {

using nlohmann::json;
using namespace tesmarind;

class ScriptedProgram final : public ShellBackend {
 public:
  LoopbackShell* shell = nullptr;

  void invoke(std::string command, json args, ShellReply reply) override {
    {
      std::lock_guard lock(mutex_);
      calls_.push_back(command);
    }
    if (command == "get_state") {
      reply(json{{"installed", nullptr},
                 {"folder", "C:\\Users\\Ana\\AppData\\Local\\Programs\\Tesmarind Launcher"},
                 {"folderProtected", false},
                 {"size", 87.4}});
    } else if (command == "echo") {
      reply(args);
    } else if (command == "reject") {
      reply(std::unexpected(args.value("message", std::string("rejected"))));
    } else if (command == "emit") {
      for (const json& event : args.value("events", json::array())) shell->publish(eventChannel, event);
      reply(json{{"success", true}});
    } else if (command == "allow_close") {
      std::lock_guard lock(mutex_);
      allowClose_ = args.value("allow", true);
      reply(json{{"success", true}});
    } else if (command == "calls") {
      std::lock_guard lock(mutex_);
      reply(json(calls_));
    } else if (command == "install" || command == "repair" || command == "close_launcher" || command == "retry" ||
               command == "cancel" || command == "open_license" || command == "open_launcher") {
      reply(json{{"success", true}});
    } else if (command == "choose_folder") {
      reply(json{{"folder", "D:\\Games\\Tesmarind Launcher"}, {"protected", false}});
    } else {
      reply(std::unexpected("unknown command " + command));
    }
  }

  bool closeRequested() override {
    std::lock_guard lock(mutex_);
    calls_.push_back("<close>");
    return allowClose_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> calls_;
  bool allowClose_ = true;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: shell_harness <window file>\n";
    return 2;
  }
  HarnessWindow window(argv[1]);
  ScriptedProgram program;
  auto shell = LoopbackShell::start({packedPageAssets(), &program, &window, std::chrono::milliseconds(1500)});
  if (!shell) {
    std::cerr << "shell_harness: " << shell.error() << "\n";
    return 1;
  }
  program.shell = shell->get();
  if (auto opened = (*shell)->openWindow(); !opened) {
    std::cerr << "shell_harness: " << opened.error() << "\n";
    return 1;
  }
  return (*shell)->run();
}
