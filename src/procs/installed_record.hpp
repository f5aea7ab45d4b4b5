// The launcher installation recorded in the registry by its installer, and the
// checks built on it. Pure functions over the ports; any thread.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "procs/install_scope.hpp"

namespace tesmarind {

class RegistryAccess;
class FileSystemAccess;
class ShellAccess;

struct InstalledRecord {
  std::string folder;                  // as stored, trimmed and unquoted; never empty
  std::optional<std::string> version;  // as stored, trimmed; absent when missing or blank
  InstallScope scope = InstallScope::CurrentUser;
  bool operator==(const InstalledRecord&) const = default;
};

// The launcher program of a record: its folder joined with "Tesmarind Launcher.exe".
std::string programFilePath(std::string_view folder);
std::string programFilePath(const InstalledRecord& record);

// The record of one scope, or nothing when "InstallLocation" is missing or holds
// nothing but blanks and double quotes.
std::optional<InstalledRecord> readRecord(const RegistryAccess& registry, InstallScope scope);

// Every scope's record whose program file exists, current user first.
std::vector<InstalledRecord> installedRecords(const RegistryAccess& registry, const FileSystemAccess& fs);

// The installation to use: the first of installedRecords, or nothing. The
// engine stores the answer (found or not) as its cached record.
std::optional<InstalledRecord> findInstalledRecord(const RegistryAccess& registry, const FileSystemAccess& fs);

// After an installer run: the record of `scope` if it has exactly
// `expectedVersion` (byte for byte) and its program file exists.
std::optional<InstalledRecord> checkInstalled(const RegistryAccess& registry, const FileSystemAccess& fs,
                                              InstallScope scope, std::string_view expectedVersion);

// Whether the launcher's desktop shortcut is on the desktop of the scope; true
// when that desktop is unknown, so the installer keeps its default.
bool shortcutExists(const ShellAccess& shell, const FileSystemAccess& fs, bool allUsers);

}  // namespace tesmarind
