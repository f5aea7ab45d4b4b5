// Port: the file-system questions the folder rules and the engine ask.
// Every operation answers (a "no" on any error) and none throws.
// Implementations are stateless and safe to call from any thread.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tesmarind {

class FileSystemAccess {
 public:
  virtual ~FileSystemAccess() = default;
  // Bytes available to this user (quota figure) on the volume of the nearest
  // existing folder of `path`; nothing when no ancestor exists or the query fails.
  virtual std::optional<std::uint64_t> freeSpace(std::string_view path) const = 0;
  // Whether a probe file can be created in the nearest existing folder of `path`.
  virtual bool canCreateFiles(std::string_view path) const = 0;
  // `path` exists (links followed) and is a regular file.
  virtual bool isFile(std::string_view path) const = 0;
  // The folder can be listed and holds at least one entry besides "." and "..".
  virtual bool hasEntries(std::string_view folder) const = 0;
  // The full, link-resolved form of a path that may not exist yet: the deepest
  // ancestor the system resolves, without a verbatim prefix, plus the rest of
  // `path` below it; `path` unchanged when nothing resolves.
  virtual std::string resolvePath(std::string_view path) const = 0;
};

}  // namespace tesmarind
