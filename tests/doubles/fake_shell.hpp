// Scriptable ShellAccess: fixed answers per operation, optional hooks run on
// startCloseForRepair (e.g. to empty a FakeProcessList) and on the check for
// another installer (a run's last port call before it starts the launcher's
// installer, where a test acts just before that start), and a record of the
// programs it was asked to start. Thread-safe; hooks run outside the lock.
#pragma once
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "procs/shell_access.hpp"

namespace tesmarind::test {

class FakeShell final : public ShellAccess {
 public:
  void setDesktopFolder(bool allUsers, std::optional<std::string> folder) {
    std::lock_guard lock(mutex_);
    (allUsers ? publicDesktop_ : userDesktop_) = std::move(folder);
  }
  void setCloseResult(Result<void, std::string> result) {
    std::lock_guard lock(mutex_);
    closeResult_ = std::move(result);
  }
  void onCloseForRepair(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    closeHook_ = std::move(hook);
  }
  void setOpenResult(Result<void, std::string> result) {
    std::lock_guard lock(mutex_);
    openResult_ = std::move(result);
  }
  void onOtherInstallerCheck(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    otherInstallerHook_ = std::move(hook);
  }
  void setOtherInstallerOpen(bool open) {
    std::lock_guard lock(mutex_);
    otherInstaller_ = open;
  }
  void setLicenceResult(bool shown) {
    std::lock_guard lock(mutex_);
    licenceResult_ = shown;
  }
  std::vector<std::string> closeRequests() const {
    std::lock_guard lock(mutex_);
    return closeRequests_;
  }
  std::vector<std::string> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }
  int licenceCalls() const {
    std::lock_guard lock(mutex_);
    return licenceCalls_;
  }

  std::optional<std::string> desktopFolder(bool allUsers) const override {
    std::lock_guard lock(mutex_);
    return allUsers ? publicDesktop_ : userDesktop_;
  }
  Result<void, std::string> startCloseForRepair(std::string_view program) const override {
    std::function<void()> hook;
    Result<void, std::string> result;
    {
      std::lock_guard lock(mutex_);
      closeRequests_.emplace_back(program);
      hook = closeHook_;
      result = closeResult_;
    }
    if (result && hook) hook();
    return result;
  }
  Result<void, std::string> openLauncher(std::string_view program) const override {
    std::lock_guard lock(mutex_);
    opened_.emplace_back(program);
    return openResult_;
  }
  bool otherInstallerOpen() const override {
    std::function<void()> hook;
    {
      std::lock_guard lock(mutex_);
      hook = otherInstallerHook_;
    }
    if (hook) hook();
    std::lock_guard lock(mutex_);
    return otherInstaller_;
  }
  bool showLicence() const override {
    std::lock_guard lock(mutex_);
    ++licenceCalls_;
    return licenceResult_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> userDesktop_;
  std::optional<std::string> publicDesktop_;
  Result<void, std::string> closeResult_;
  std::function<void()> closeHook_;
  Result<void, std::string> openResult_;
  std::function<void()> otherInstallerHook_;
  bool otherInstaller_ = false;
  bool licenceResult_ = true;
  mutable std::vector<std::string> closeRequests_;
  mutable std::vector<std::string> opened_;
  mutable int licenceCalls_ = 0;
};

}  // namespace tesmarind::test
