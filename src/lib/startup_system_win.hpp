// What each start-up step does on Windows (the order lives in
// runStartupSequence). Main thread only, except the context build, which runs
// on a thread of its own that the main thread waits for.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "lib/asset_table.hpp"
#include "lib/shell_application.hpp"
#include "lib/startup_sequence.hpp"
#include "lib/carried_prereq_files.hpp"
#include "wv2_window/ui_language.hpp"

namespace tesmarind {

class WinStartupSystem final : public StartupSystem {
 public:
  explicit WinStartupSystem(StartFailure& failure);

  void cleanEnvironment() override;
  void sweepWorkFolders() override;
  void decideLanguage() override;
  void readWorkFolderBase() override;
  WebView2Status detectRuntime() override;
  PrerequisiteResult runPrerequisiteFlow(const WebView2Status& status) override;
  std::expected<void, std::string> probeLoader() override;
  std::optional<bool> buildContextOnLargeStack() override;
  std::expected<void, std::string> buildApplication() override;
  int runApplication() override;
  int reportStartFailure(const std::string& detail) override;
  void writeError(const std::string& line) override;

 private:
  // The configuration and asset context: the page's files checked, the
  // window chosen. Runs on the large-stack thread.
  bool buildContext();
  PrereqAssets drawingFiles();

  StartFailure& failure_;
  AssetTable page_;
  UiLanguage language_ = UiLanguage::English;
  std::string workBase_;
  std::optional<CarriedPrereqFiles> prereqFiles_;
  std::unique_ptr<ShellApplication> app_;
};

}  // namespace tesmarind
