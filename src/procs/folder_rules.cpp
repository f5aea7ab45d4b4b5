/*
 * Judges Windows folder paths mostly as text, asking the file system or the registry for what text
 * cannot tell. Folder comparisons go through normalFolderForm, whose closing backslash lets
 * foldersOverlap be a plain prefix test. Overlap works in both directions, so callers that care
 * which folder is the deeper one also compare componentCount. installFolderFor builds the whole
 * path first and validates the result, so its caller gets either a path that passed validateFolder
 * or the problem. Nothing is kept between calls.
 */
#include "procs/folder_rules.hpp"

#include <vector>

#include "common/ascii.hpp"
#include "common/path_join.hpp"
#include "common/utf.hpp"
#include "procs/file_system_access.hpp"
#include "procs/installed_record.hpp"
#include "procs/launcher_identity.hpp"
#include "procs/registry_access.hpp"
#include "procs/unicode_lower.hpp"

namespace tesmarind {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Empty parts are kept: "a\\b" split at a backslash gives "a", "" and "b", and empty text gives
// one empty part, so a caller that counts must skip them. The parts are views into `text` and must
// not outlive it.
std::vector<std::string_view> splitAt(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// Where the prefix of a path ends: after "X:" or after "\\server\share"; 0 when
// the path has none.
std::size_t prefixLength(std::string_view path) {
  if (path.size() >= 2 && isAsciiAlpha(path[0]) && path[1] == ':') return 2;
  if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
    // For "\\server\share\x" the index runs from 2 to 8, steps over the separator to 9 and stops
    // at 14, just before the separator that follows the share. An unfinished "\\server" gives its
    // full length, 8.
    std::size_t i = 2;
    for (int part = 0; part < 2; ++part) {
      while (i < path.size() && !isSeparator(path[i])) ++i;
      if (part == 0 && i < path.size()) ++i;
    }
    return i;
  }
  return 0;
}

// The last component with a name, or nothing for a root, an empty path or a
// path ending in "..".
std::optional<std::string_view> lastNamedComponent(std::string_view path) {
  const std::size_t prefix = prefixLength(path);
  std::string_view rest = path.substr(prefix);
  std::optional<std::string_view> last;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= rest.size(); ++i) {
    // Running one step past the end closes the final part, which has no separator after it.
    if (i == rest.size() || isSeparator(rest[i])) {
      const std::string_view part = rest.substr(start, i - start);
      // Empty and "." parts leave the earlier name standing, so "C:\Games\.\" still yields
      // "Games".
      if (!part.empty() && part != ".") last = part;
      start = i + 1;
    }
  }
  if (last && *last == "..") return std::nullopt;
  return last;
}

}  // namespace

std::string_view folderProblemText(FolderProblem problem) {
  switch (problem) {
    case FolderProblem::NotAbsolute:
      return "NotAbsolute";
    case FolderProblem::BadCharacter:
      return "BadCharacter";
    case FolderProblem::TooShallow:
      return "TooShallow";
  }
  // Reached only by a value that is none of the enumerators.
  return "NotAbsolute";
}

std::string defaultInstallFolder(std::string_view userProgramFiles) {
  if (userProgramFiles.empty()) return {};
  return joinPath(userProgramFiles, launcher::folderName);
}

Result<std::string, FolderProblem> installFolderFor(std::string_view chosen) {
  while (!chosen.empty() && isSeparator(chosen.back())) chosen.remove_suffix(1);
  std::string path(chosen);
  // Trimming turned "D:\" into "D:", which Windows reads as the current folder of that drive, so
  // the root's backslash is put back before a name is added.
  if (path.size() == 2 && path[1] == ':') path += '\\';
  const auto name = lastNamedComponent(path);
  // A matching name keeps the user's own letter case. A path ending in ".." has no name, so it
  // gets the folder name appended and is then refused by validateFolder.
  if (!name || !equalsIgnoringAsciiCase(*name, launcher::folderName)) path = joinPath(path, launcher::folderName);
  if (const auto problem = validateFolder(path)) return std::unexpected(*problem);
  return path;
}

std::optional<FolderProblem> validateFolder(std::string_view folder) {
  // Checked as UTF-16 units, not bytes: 0x80 to 0x9F are control characters as units, but in UTF-8
  // the same bytes occur inside ordinary letters, such as "À" (C3 80). This test runs first, so
  // BadCharacter wins over the other problems.
  for (const char16_t unit : utf16FromUtf8(folder)) {
    if (unit <= 0x1F || unit == u'"' || (unit >= 0x7F && unit <= 0x9F)) return FolderProblem::BadCharacter;
  }
  const bool driveForm = folder.size() >= 3 && isAsciiAlpha(folder[0]) && folder[1] == ':' && folder[2] == '\\';
  // "\\?\" and "\\.\" also begin with two backslashes and would otherwise pass as server paths.
  // The fourth character must be a backslash, so a server name that merely starts with a dot is
  // not caught.
  const bool deviceOrVerbatim =
      folder.size() >= 4 && folder.starts_with("\\\\") && (folder[2] == '?' || folder[2] == '.') && folder[3] == '\\';
  const bool uncForm = folder.starts_with("\\\\") && !deviceOrVerbatim;
  if (!driveForm && !uncForm) return FolderProblem::NotAbsolute;

  // ".." would make the depth count below meaningless: "C:\a\b\..\.." has five parts but names the
  // root.
  for (const std::string_view part : splitAt(folder, '\\'))
    if (part == "..") return FolderProblem::TooShallow;

  std::string_view rest = folder;
  while (!rest.empty() && rest.front() == '\\') rest.remove_prefix(1);
  std::size_t depth = 0;
  for (const std::string_view part : splitAt(rest, '\\'))
    if (!part.empty() && part != ".") ++depth;
  // The drive or the server and share count towards the depth. "C:\" gives 1 and is refused,
  // "C:\Games" gives 2 and passes; "\\server\share" gives 2 and needs one more folder below it.
  if (depth < (driveForm ? 2u : 3u)) return FolderProblem::TooShallow;
  return std::nullopt;
}

std::optional<std::string> checkRegisteredFolder(std::string_view folder, std::string_view roamingAppData,
                                                 const FileSystemAccess& fs) {
  if (const auto problem = validateFolder(folder))
    return "the registered folder is not valid (" + std::string(folderProblemText(*problem)) + ")";
  if (isForbiddenFolder(folder, roamingAppData, fs)) return std::string("the launcher's data folder");
  return std::nullopt;
}

// Overlap counts both ways, so a parent of the data folder, such as roaming app data itself, is
// forbidden just like a folder inside it.
bool isForbiddenFolder(std::string_view folder, std::string_view roamingAppData, const FileSystemAccess& fs) {
  const std::string dataFolder = joinPath(roamingAppData, launcher::folderName);
  if (foldersOverlap(folder, dataFolder)) return true;
  // Links are resolved only when the plain text does not already decide.
  return foldersOverlap(fs.resolvePath(folder), fs.resolvePath(dataFolder));
}

bool isProtectedFolder(std::string_view folder, bool elevated, std::string_view userProfile,
                       const FileSystemAccess& fs) {
  // An elevated process can write almost anywhere, so the probe says nothing;
  // only the user's own profile is taken as a per-user place.
  if (!elevated) return !fs.canCreateFiles(folder);
  // Overlap alone would also accept a parent of the profile. With profile "C:\Users\me" (4
  // components), "C:\Users" overlaps but has only 3, so it stays protected, while
  // "C:\Users\me\Games" has 5 and does not.
  return !(foldersOverlap(folder, userProfile) && componentCount(folder) >= componentCount(userProfile));
}

bool isBusyFolder(std::string_view folder, const RegistryAccess& registry, const FileSystemAccess& fs) {
  if (!fs.hasEntries(folder)) return false;
  bool registered = false;
  for (const InstallScope scope : {InstallScope::CurrentUser, InstallScope::AllUsers}) {
    const auto record = readRecord(registry, scope);
    // Overlapping with equal depth means the same folder; a record for a parent or a subfolder
    // does not count.
    if (record && foldersOverlap(record->folder, folder) && componentCount(record->folder) == componentCount(folder))
      registered = true;
  }
  if (fs.isFile(joinPath(folder, launcher::programFile)) || fs.isFile(joinPath(folder, launcher::uninstallerFile)))
    return false;
  return !registered;
}

std::string normalFolderForm(std::string_view path) {
  const std::string lower = lowerCaseUnicode(path);
  std::string_view rest = lower;
  std::string out;
  // Windows reads "a\\b", "a/b" and "a\.\b" all as "a\b", so they compare as
  // one; only a leading pair (a server's share) keeps both separators.
  if (rest.size() >= 2 && isSeparator(rest[0]) && isSeparator(rest[1])) {
    out = "\\\\";
    rest.remove_prefix(2);
  } else if (!rest.empty() && isSeparator(rest[0])) {
    out = "\\";
  }
  std::size_t start = 0;
  for (std::size_t i = 0; i <= rest.size(); ++i) {
    if (i < rest.size() && !isSeparator(rest[i])) continue;
    const std::string_view part = rest.substr(start, i - start);
    // "C:/Games//Foo\." becomes "c:\games\foo\": the empty part and the "." are dropped, and each
    // kept part brings its own backslash.
    if (!part.empty() && part != ".") {
      out += part;
      out += '\\';
    }
    start = i + 1;
  }
  // An empty path and "." end up as "\", the same form as a lone separator. That overlaps any path
  // starting with a separator, but no drive path.
  if (out.empty()) out = "\\";
  return out;
}

bool foldersOverlap(std::string_view a, std::string_view b) {
  const std::string na = normalFolderForm(a);
  const std::string nb = normalFolderForm(b);
  // The closing backslash makes the prefix end at a whole name: "c:\games\" is no prefix of
  // "c:\games2\", though "c:\games" would be.
  return na.starts_with(nb) || nb.starts_with(na);
}

bool samePath(std::string_view a, std::string_view b) { return normalFolderForm(a) == normalFolderForm(b); }

std::size_t componentCount(std::string_view path) {
  std::size_t count = 0;
  const std::size_t prefix = prefixLength(path);
  // A prefix of length 2 is either "X:" or a bare pair of separators, so its first character
  // decides. "C:\Games" then counts 3 (drive, root, name), "C:Games" 2 and "\\server\share\x" 3.
  const bool unc = prefix > 2 || (prefix == 2 && isSeparator(path[0]));
  if (prefix > 0) ++count;
  std::string_view rest = path.substr(prefix);
  // A server-and-share prefix always stands for a root; a drive has one only
  // when a separator follows it.
  if (unc || (!rest.empty() && isSeparator(rest.front()))) ++count;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= rest.size(); ++i) {
    if (i == rest.size() || isSeparator(rest[i])) {
      const std::string_view part = rest.substr(start, i - start);
      if (!part.empty() && part != ".") ++count;
      start = i + 1;
    }
  }
  return count;
}

}  // namespace tesmarind
