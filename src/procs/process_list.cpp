#include "procs/process_list.hpp"

#include "common/ascii.hpp"
#include "common/path_join.hpp"
#include "procs/file_system_access.hpp"
#include "procs/folder_rules.hpp"
#include "procs/installed_record.hpp"
#include "procs/launcher_identity.hpp"
#include "procs/unicode_lower.hpp"

namespace tesmarind {
namespace {

bool isLauncherName(std::string_view name) {
  if (name.size() == launcher::programFile.size()) return equalsIgnoringAsciiCase(name, launcher::programFile);
  return lowerCaseUnicode(name) == lowerCaseUnicode(launcher::programFile);
}

// Lower-cased with backslashes only, so that prefixes compare as folders.
std::string pathKey(std::string_view path) {
  std::string out = lowerCaseUnicode(path);
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

}  // namespace

bool isLauncherRunning(std::span<const ProcessEntry> processes) {
  for (const ProcessEntry& p : processes)
    if (isLauncherName(p.name)) return true;
  return false;
}

bool isMinecraftRunning(std::span<const ProcessEntry> processes, std::string_view roamingAppData) {
  // The trailing backslash keeps a sibling such as "Java8" from matching.
  std::string base = pathKey(joinPath(joinPath(roamingAppData, launcher::folderName), launcher::javaFolder));
  if (!base.ends_with('\\')) base += '\\';
  for (const ProcessEntry& p : processes) {
    const std::string name = lowerCaseUnicode(p.name);
    if (!name.starts_with("java") || !name.ends_with(".exe") || !p.imagePath) continue;
    if (pathKey(*p.imagePath).starts_with(base)) return true;
  }
  return false;
}

std::optional<ProcessEntry> findRegisteredLauncher(std::span<const ProcessEntry> processes,
                                                   std::string_view programPath, const FileSystemAccess& fs) {
  std::optional<std::string> resolvedProgram;  // resolved once, and only when needed
  for (const ProcessEntry& p : processes) {
    if (!equalsIgnoringAsciiCase(p.name, launcher::programFile)) continue;
    // A copy we cannot look into may well be ours: asking it to close is harmless.
    if (!p.imagePath || samePath(*p.imagePath, programPath)) return p;
    if (!resolvedProgram) resolvedProgram = fs.resolvePath(programPath);
    if (samePath(fs.resolvePath(*p.imagePath), *resolvedProgram)) return p;
  }
  return std::nullopt;
}

}  // namespace tesmarind
