// Test double of ShellBackend: answers commands from a script and records every
// call, so tests can prove what reached (or did not reach) the program behind
// the page. Thread-safe.
#pragma once
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "lib/shell_backend.hpp"

namespace tesmarind::test {

class FakeShellBackend final : public ShellBackend {
 public:
  using Handler = std::function<void(const nlohmann::json& args, ShellReply reply)>;

  // Unscripted commands are rejected with "unknown command <name>".
  void script(std::string command, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[std::move(command)] = std::move(handler);
  }
  void allowClose(bool allow) {
    std::lock_guard lock(mutex_);
    allowClose_ = allow;
  }

  void invoke(std::string command, nlohmann::json args, ShellReply reply) override {
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      calls_.push_back(command);
      auto it = handlers_.find(command);
      if (it != handlers_.end()) handler = it->second;
    }
    if (handler)
      handler(args, std::move(reply));
    else
      reply(std::unexpected("unknown command " + command));
  }

  bool closeRequested() override {
    std::lock_guard lock(mutex_);
    ++closeRequests_;
    changed_.notify_all();
    return allowClose_;
  }

  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  int closeRequests() const {
    std::lock_guard lock(mutex_);
    return closeRequests_;
  }
  // Bounded wait for the n-th close request.
  bool waitForCloseRequests(int n, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return closeRequests_ >= n; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Handler> handlers_;
  std::vector<std::string> calls_;
  bool allowClose_ = true;
  int closeRequests_ = 0;
};

}  // namespace tesmarind::test
