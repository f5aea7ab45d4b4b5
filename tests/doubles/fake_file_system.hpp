// In-memory FileSystemAccess. Paths compare as given (tests write them the way
// the code builds them). Scriptable per path; counts calls. Thread-safe.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "procs/file_system_access.hpp"

namespace tesmarind::test {

class FakeFileSystem final : public FileSystemAccess {
 public:
  void addFile(std::string path) {
    std::lock_guard lock(mutex_);
    files_.insert(std::move(path));
  }
  void removeFile(const std::string& path) {
    std::lock_guard lock(mutex_);
    files_.erase(path);
  }
  // A folder that can be listed and holds at least one entry.
  void addNonEmptyFolder(std::string path) {
    std::lock_guard lock(mutex_);
    nonEmpty_.insert(std::move(path));
  }
  // canCreateFiles answers `writable` for this exact path, `defaultWritable` elsewhere.
  void setWritable(std::string path, bool writable) {
    std::lock_guard lock(mutex_);
    writable_[std::move(path)] = writable;
  }
  void setDefaultWritable(bool writable) {
    std::lock_guard lock(mutex_);
    defaultWritable_ = writable;
  }
  void setFreeSpace(std::string path, std::optional<std::uint64_t> bytes) {
    std::lock_guard lock(mutex_);
    free_[std::move(path)] = bytes;
  }
  void setDefaultFreeSpace(std::optional<std::uint64_t> bytes) {
    std::lock_guard lock(mutex_);
    defaultFree_ = bytes;
  }
  // resolvePath replaces a leading `from` with `to` (the longest match wins),
  // as a link would; other paths come back unchanged.
  void addLink(std::string from, std::string to) {
    std::lock_guard lock(mutex_);
    links_[std::move(from)] = std::move(to);
  }
  int resolveCalls() const {
    std::lock_guard lock(mutex_);
    return resolveCalls_;
  }
  int probeCalls() const {
    std::lock_guard lock(mutex_);
    return probeCalls_;
  }

  std::optional<std::uint64_t> freeSpace(std::string_view path) const override {
    std::lock_guard lock(mutex_);
    const auto it = free_.find(std::string(path));
    return it == free_.end() ? defaultFree_ : it->second;
  }
  bool canCreateFiles(std::string_view path) const override {
    std::lock_guard lock(mutex_);
    ++probeCalls_;
    const auto it = writable_.find(std::string(path));
    return it == writable_.end() ? defaultWritable_ : it->second;
  }
  bool isFile(std::string_view path) const override {
    std::lock_guard lock(mutex_);
    return files_.contains(std::string(path));
  }
  bool hasEntries(std::string_view folder) const override {
    std::lock_guard lock(mutex_);
    return nonEmpty_.contains(std::string(folder));
  }
  std::string resolvePath(std::string_view path) const override {
    std::lock_guard lock(mutex_);
    ++resolveCalls_;
    const std::string* bestFrom = nullptr;
    const std::string* bestTo = nullptr;
    for (const auto& [from, to] : links_) {
      if (path.starts_with(from) && (!bestFrom || from.size() > bestFrom->size())) {
        bestFrom = &from;
        bestTo = &to;
      }
    }
    if (!bestFrom) return std::string(path);
    return *bestTo + std::string(path.substr(bestFrom->size()));
  }

 private:
  mutable std::mutex mutex_;
  std::set<std::string> files_;
  std::set<std::string> nonEmpty_;
  std::map<std::string, bool> writable_;
  bool defaultWritable_ = true;
  std::map<std::string, std::optional<std::uint64_t>> free_;
  std::optional<std::uint64_t> defaultFree_;
  std::map<std::string, std::string> links_;
  mutable int resolveCalls_ = 0;
  mutable int probeCalls_ = 0;
};

}  // namespace tesmarind::test
