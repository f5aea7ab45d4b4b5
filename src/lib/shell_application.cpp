/*
 * Joins the page's window to the engine behind it. The host is built with the application as its
 * backend, so the engine can be registered later, in the setup step that run() performs before the
 * event loop. Commands and close requests from the host are then forwarded to that engine.
 */
#include "lib/shell_application.hpp"

namespace tesmarind {

Result<std::unique_ptr<ShellApplication>, std::string> ShellApplication::build(Description description) {
  if (!description.makeHost) return std::unexpected(std::string("the application has no window to show"));
  std::unique_ptr<ShellApplication> app(new ShellApplication());
  app->setup_ = std::move(description.setup);
  app->host_ = description.makeHost(*app);
  if (!app->host_) return std::unexpected(std::string("the application's window could not be prepared"));
  app->events_ = std::make_shared<ShellEventSink>(*app->host_);
  return app;
}

ShellApplication::~ShellApplication() {
  // Closing the sink first waits out an event in delivery, so none can use the host while it is
  // destroyed. There is no sink when build() failed early.
  if (events_) events_->close();
  host_.reset();
  std::lock_guard lock(mutex_);
  engine_.reset();
}

bool ShellApplication::manage(std::shared_ptr<ShellBackend> engine) {
  std::lock_guard lock(mutex_);
  if (engine_) return false;
  engine_ = std::move(engine);
  return true;
}

// The returned copy keeps the engine alive after the lock is released, so a blocking call on it
// does not hold the mutex.
std::shared_ptr<ShellBackend> ShellApplication::engine() {
  std::lock_guard lock(mutex_);
  return engine_;
}

Result<void, std::string> ShellApplication::createWindow(std::function<void(std::string text)> failed) {
  return host_->open(std::move(failed));
}

std::shared_ptr<EventSink> ShellApplication::eventSink() const { return events_; }

void ShellApplication::exit(int code) { host_->requestExit(code); }

int ShellApplication::run() {
  if (setup_) setup_(*this);
  return host_->run();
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
