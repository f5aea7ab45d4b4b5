#include "lib/shell_application.hpp"

namespace tesmarind {

Result<std::unique_ptr<ShellApplication>, std::string> ShellApplication::build(Description description) {
  std::unique_ptr<ShellApplication> app(new ShellApplication());
  app->window_ = std::move(description.window);
  app->setup_ = std::move(description.setup);
  auto shell = LoopbackShell::start({description.assets, app.get(), app->window_.get()});
  if (!shell) return std::unexpected(shell.error());
  app->shell_ = std::move(*shell);
  return app;
}

bool ShellApplication::manage(std::shared_ptr<ShellBackend> engine) {
  std::lock_guard lock(mutex_);
  if (engine_) return false;
  engine_ = std::move(engine);
  return true;
}

std::shared_ptr<ShellBackend> ShellApplication::engine() {
  std::lock_guard lock(mutex_);
  return engine_;
}

Result<void, std::string> ShellApplication::createWindow() { return shell_->openWindow(); }

void ShellApplication::publish(nlohmann::json payload) { shell_->publish(eventChannel, std::move(payload)); }

void ShellApplication::exit(int code) { shell_->requestExit(code); }

int ShellApplication::run() {
  if (setup_) setup_(*this);
  return shell_->run();
}

void ShellApplication::invoke(std::string command, nlohmann::json args, ShellReply reply) {
  if (auto target = engine())
    target->invoke(std::move(command), std::move(args), std::move(reply));
  else
    reply(std::unexpected(std::string("no engine is registered for the commands")));
}

bool ShellApplication::closeRequested() {
  auto target = engine();
  return !target || target->closeRequested();
}

}  // namespace tesmarind
