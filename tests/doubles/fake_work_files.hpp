// In-memory WorkFileAccess: folders and files as byte strings, with switches
// for the failures the system can produce (a folder or file that cannot be
// created, a disk that fills up, a file that cannot be opened or read) and
// counters of the handles still open. Thread-safe.
#pragma once
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/path_join.hpp"
#include "net/work_file_access.hpp"
#include "procs/installed_record.hpp"

namespace tesmarind::test {

// Keeps a pretend disk in two containers, folder names and a map from path to bytes, which the
// file handles it gives out read and change directly. Target handles append to a file, Held
// handles read one from its start, and both take the owner's mutex for each operation and on
// destruction. The fake must therefore outlive its handles. A failure switch is checked before
// anything changes, except diskCapacity, which lets part of a write through.
class FakeWorkFiles final : public WorkFileAccess {
 public:
  // Failure switches; empty means "works".
  std::optional<WorkFolderError> folderError;
  std::optional<std::string> createError;     // createNewFile fails with this text
  std::optional<std::uint64_t> diskCapacity;  // bytes a file may hold before writes fail
  std::string diskFullText = "There is not enough space on the disk. (os error 112)";
  std::optional<std::string> openError;  // openHeld fails with this text
  std::optional<std::string> readError;  // reads of a held file fail with this text

  Result<WorkFolder, WorkFolderError> createWorkFolder(std::string_view base) override {
    std::lock_guard lock(mutex_);
    if (folderError) return std::unexpected(*folderError);
    // The counter makes each folder name differ, even for the same base. It advances only on
    // success, as folderError returns earlier.
    WorkFolder folder = joinPath(base, workFolderName(1, 1, nextFolder_++));
    folders_.insert(folder);
    return folder;
  }

  void removeWorkFolder(std::string_view folder) override {
    std::lock_guard lock(mutex_);
    const std::string prefix = joinPath(folder, "");
    for (auto it = files_.begin(); it != files_.end();) {
      // A file with an open Held handle survives the removal and stays readable. The folder entry
      // is still erased and the removal still recorded, so check fileBytes() to see what was left
      // behind.
      if (it->first.starts_with(prefix) && !held_.contains(it->first))
        it = files_.erase(it);
      else
        ++it;
    }
    folders_.erase(std::string(folder));
    removed_.push_back(std::string(folder));
  }

  Result<std::unique_ptr<TargetFile>, std::string> createNewFile(std::string_view path) override {
    std::lock_guard lock(mutex_);
    if (createError) return std::unexpected(*createError);
    // Creation never overwrites: a path already taken by a file or a folder is refused.
    if (files_.contains(std::string(path)) || folders_.contains(std::string(path)))
      return std::unexpected(std::string("The file exists. (os error 80)"));
    // Indexing the map inserts an empty file, so the path exists before the first write.
    files_[std::string(path)];
    // Paired with the decrement in ~Target, so openTargets() returns to 0 once the handles are
    // destroyed.
    ++openTargets_;
    return std::make_unique<Target>(*this, std::string(path));
  }

  Result<std::unique_ptr<HeldFile>, std::string> openHeld(std::string_view path) override {
    std::lock_guard lock(mutex_);
    if (openError) return std::unexpected(*openError);
    if (!files_.contains(std::string(path)))
      return std::unexpected(std::string("The system cannot find the file specified. (os error 2)"));
    // Marks the path as held until ~Held erases it; removeWorkFolder() and isHeld() rely on this
    // mark.
    held_.insert(std::string(path));
    return std::make_unique<Held>(*this, std::string(path));
  }

  // Test-side access.
  void putFile(const std::string& path, std::string bytes) {
    std::lock_guard lock(mutex_);
    files_[path] = std::move(bytes);
  }
  std::optional<std::string> fileBytes(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto it = files_.find(path);
    if (it == files_.end()) return std::nullopt;
    return it->second;
  }
  int openTargets() const {
    std::lock_guard lock(mutex_);
    return openTargets_;
  }
  bool isHeld(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return held_.contains(path);
  }
  std::vector<std::string> removedFolders() const {
    std::lock_guard lock(mutex_);
    return removed_;
  }

 private:
  class Target final : public TargetFile {
   public:
    Target(FakeWorkFiles& owner, std::string path) : owner_(owner), path_(std::move(path)) {}
    ~Target() override {
      std::lock_guard lock(owner_.mutex_);
      --owner_.openTargets_;
    }
    Result<void, std::string> writeAll(std::span<const std::byte> bytes) override {
      std::lock_guard lock(owner_.mutex_);
      std::string& file = owner_.files_[path_];
      std::size_t room = bytes.size();
      if (owner_.diskCapacity) {
        // Testing for a full file first keeps the unsigned subtraction from wrapping when
        // putFile() stored more than the capacity. With capacity 10 and 8 bytes present, left is
        // 2, so a 5-byte write appends 2 bytes and then fails.
        const std::uint64_t left = file.size() >= *owner_.diskCapacity ? 0 : *owner_.diskCapacity - file.size();
        room = static_cast<std::size_t>(std::min<std::uint64_t>(room, left));
      }
      // The part that fits stays in the file even when the call reports an error, so callers meet
      // a truncated file.
      file.append(reinterpret_cast<const char*>(bytes.data()), room);
      if (room < bytes.size()) return std::unexpected(owner_.diskFullText);
      return {};
    }

   private:
    FakeWorkFiles& owner_;
    std::string path_;
  };

  class Held final : public HeldFile {
   public:
    Held(FakeWorkFiles& owner, std::string path) : owner_(owner), path_(std::move(path)) {}
    ~Held() override {
      std::lock_guard lock(owner_.mutex_);
      owner_.held_.erase(path_);
    }
    Result<std::size_t, std::string> read(std::span<std::byte> buffer) override {
      std::lock_guard lock(owner_.mutex_);
      if (owner_.readError) return std::unexpected(*owner_.readError);
      const std::string& file = owner_.files_[path_];
      // A 10-byte file read through a 4-byte buffer gives 4, 4, 2 and then 0, which marks the end.
      const std::size_t n = std::min(buffer.size(), file.size() - offset_);
      std::memcpy(buffer.data(), file.data() + offset_, n);
      offset_ += n;
      return n;
    }

   private:
    FakeWorkFiles& owner_;
    std::string path_;
    std::size_t offset_ = 0;
  };

  mutable std::mutex mutex_;
  unsigned nextFolder_ = 0;
  std::set<std::string> folders_;
  std::map<std::string, std::string> files_;
  std::set<std::string> held_;
  std::vector<std::string> removed_;
  int openTargets_ = 0;
};

}  // namespace tesmarind::test
