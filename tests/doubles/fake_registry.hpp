// In-memory RegistryAccess: string values keyed by scope, key path and value name.
// Key paths compare as given (tests write them the way the code reads them).
#pragma once
#include <map>
#include <mutex>
#include <tuple>

#include "procs/registry_access.hpp"

namespace tesmarind::test {

class FakeRegistry final : public RegistryAccess {
 public:
  void set(InstallScope scope, std::string key, std::string value, std::string data) {
    std::lock_guard lock(mutex_);
    values_[{scope, std::move(key), std::move(value)}] = std::move(data);
  }
  void erase(InstallScope scope, const std::string& key, const std::string& value) {
    std::lock_guard lock(mutex_);
    values_.erase({scope, key, value});
  }
  std::optional<std::string> readString(InstallScope scope, std::string_view key,
                                        std::string_view value) const override {
    std::lock_guard lock(mutex_);
    const auto it = values_.find({scope, std::string(key), std::string(value)});
    if (it == values_.end() || it->second.empty()) return std::nullopt;
    return it->second;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::tuple<InstallScope, std::string, std::string>, std::string> values_;
};

}  // namespace tesmarind::test
