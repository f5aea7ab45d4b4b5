// Port: the running processes, and the rules that recognise the launcher and
// Minecraft in a process list. The rules are pure; implementations of the port
// are stateless and safe to call from any thread.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tesmarind {

class FileSystemAccess;

struct ProcessEntry {
  std::string name;                      // image file name from the snapshot
  std::optional<std::string> imagePath;  // full image path; absent when not queryable
  std::uint32_t pid = 0;
  bool operator==(const ProcessEntry&) const = default;
};

class ProcessList {
 public:
  virtual ~ProcessList() = default;
  // A fresh snapshot in snapshot order; empty when the snapshot fails.
  virtual std::vector<ProcessEntry> listProcesses() const = 0;
};

// A process named like the launcher's program file, from any folder.
bool isLauncherRunning(std::span<const ProcessEntry> processes);

// A java*.exe whose image lies inside the launcher's Java folder under
// `roamingAppData` (case and slash direction ignored).
bool isMinecraftRunning(std::span<const ProcessEntry> processes, std::string_view roamingAppData);

// The running copy of the registered launcher `programPath`, if any: the first
// launcher-named process whose image path is unknown, or names the same file as
// `programPath`, directly or once both are resolved through `fs`.
std::optional<ProcessEntry> findRegisteredLauncher(std::span<const ProcessEntry> processes,
                                                   std::string_view programPath, const FileSystemAccess& fs);

}  // namespace tesmarind
