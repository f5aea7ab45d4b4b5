// The order of the program's start and how it ends. What each step does to the
// system sits behind StartupSystem, so the order and the exit codes are tested
// without Windows. Runs on the main thread; the context is built on a thread of
// its own with an 8 MiB stack, which the main thread waits for at once.
#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "lib/start_failure.hpp"
#include "wv2_window/webview2_detect.hpp"

namespace tesmarind {

enum class PrerequisiteResult { Usable, GaveUp };

class StartupSystem {
 public:
  virtual ~StartupSystem() = default;
  // Removes every WEBVIEW2_ variable; a refusal is fatal (it does not return).
  virtual void cleanEnvironment() = 0;
  // Removes stale work folders of earlier runs; failures are ignored.
  virtual void sweepWorkFolders() = 0;
  // Decides the native window's language (kept by the implementation).
  virtual void decideLanguage() = 0;
  // Reads the user's temporary folder again for the bootstrapper's work folder.
  virtual void readWorkFolderBase() = 0;
  virtual WebView2Status detectRuntime() = 0;
  virtual PrerequisiteResult runPrerequisiteFlow(const WebView2Status& status) = 0;
  // Can the web view come up? The failure's text on failure.
  virtual std::expected<void, std::string> probeLoader() = 0;
  // Builds the application's configuration and asset context on a thread with
  // an 8 MiB stack. Nothing when the thread cannot be created; false when the
  // context could not be built.
  virtual std::optional<bool> buildContextOnLargeStack() = 0;
  // Builds the application; its error text on failure.
  virtual std::expected<void, std::string> buildApplication() = 0;
  // Runs the event loop; its exit code.
  virtual int runApplication() = 0;
  // Shows the start-failure screen; never returns in the product (exit code 1).
  virtual int reportStartFailure(const std::string& detail) = 0;
  // One line on standard error.
  virtual void writeError(const std::string& line) = 0;
};

inline constexpr int exitContextFailed = 101;

// The whole start-up sequence; returns the process exit code.
int runStartupSequence(StartupSystem& system, StartFailure& failure);

}  // namespace tesmarind
