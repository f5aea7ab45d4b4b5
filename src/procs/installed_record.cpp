/*
 * Finds launcher installations by reading a scope's registry values and confirming that the
 * program file is on disk. readRecord is the common base: it cleans up the stored text but never
 * looks at the disk, so the functions that report an installation add the isFile check themselves.
 * Where both scopes are searched, the current user's comes first and wins if both are installed.
 */
#include "procs/installed_record.hpp"

#include "common/path_join.hpp"
#include "common/text.hpp"
#include "procs/file_system_access.hpp"
#include "procs/launcher_identity.hpp"
#include "procs/registry_access.hpp"
#include "procs/shell_access.hpp"

namespace tesmarind {

std::string programFilePath(std::string_view folder) { return joinPath(folder, launcher::programFile); }

std::string programFilePath(const InstalledRecord& record) { return programFilePath(record.folder); }

std::optional<InstalledRecord> readRecord(const RegistryAccess& registry, InstallScope scope) {
  const auto location = registry.readString(scope, launcher::installKey, launcher::installLocationValue);
  if (!location) return std::nullopt;
  // Installers sometimes store the folder quoted; blanks inside the quotes stay.
  std::string_view folder = trimUnicodeSpace(*location);
  while (!folder.empty() && folder.front() == '"') folder.remove_prefix(1);
  while (!folder.empty() && folder.back() == '"') folder.remove_suffix(1);
  // A value of just two quotes ends here, which keeps the record's folder from ever being empty.
  if (folder.empty()) return std::nullopt;

  InstalledRecord record{std::string(folder), std::nullopt, scope};
  // The version is optional: when it is missing or blank the record still stands, because the
  // install location alone decides whether there is one.
  if (const auto version = registry.readString(scope, launcher::uninstallKey, launcher::displayVersionValue)) {
    const std::string_view trimmed = trimUnicodeSpace(*version);
    if (!trimmed.empty()) record.version = std::string(trimmed);
  }
  return record;
}

std::vector<InstalledRecord> installedRecords(const RegistryAccess& registry, const FileSystemAccess& fs) {
  std::vector<InstalledRecord> found;
  for (const InstallScope scope : {InstallScope::CurrentUser, InstallScope::AllUsers}) {
    auto record = readRecord(registry, scope);
    if (record && fs.isFile(programFilePath(*record))) found.push_back(std::move(*record));
  }
  return found;
}

std::optional<InstalledRecord> findInstalledRecord(const RegistryAccess& registry, const FileSystemAccess& fs) {
  // The scope order must match installedRecords, since the answer is meant to be its first
  // element. Returning at the first hit leaves the second scope unread.
  for (const InstallScope scope : {InstallScope::CurrentUser, InstallScope::AllUsers}) {
    auto record = readRecord(registry, scope);
    if (record && fs.isFile(programFilePath(*record))) return record;
  }
  return std::nullopt;
}

std::optional<InstalledRecord> checkInstalled(const RegistryAccess& registry, const FileSystemAccess& fs,
                                              InstallScope scope, std::string_view expectedVersion) {
  auto record = readRecord(registry, scope);
  // An absent version differs from any text, even an empty one, so a record without a version
  // never passes.
  if (!record || record->version != expectedVersion) return std::nullopt;
  if (!fs.isFile(programFilePath(*record))) return std::nullopt;
  return record;
}

bool shortcutExists(const ShellAccess& shell, const FileSystemAccess& fs, bool allUsers) {
  const auto desktop = shell.desktopFolder(allUsers);
  if (!desktop) return true;
  return fs.isFile(joinPath(*desktop, launcher::shortcutFile));
}

}  // namespace tesmarind
