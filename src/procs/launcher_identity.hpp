// What this program knows about the launcher and its installer: names, registry
// keys, switches and folders, fixed at build time. Pure constants.
#pragma once
#include <string_view>

namespace tesmarind::launcher {

// Names the uninstall key and the installer's named mutex (no braces, lower case).
inline constexpr std::string_view identifier = "7c41e9a2-3b5d-5f08-9e6a-2d4b8c1f0a37";

// Registry keys of the installation record, in the hive of its scope (64-bit view).
inline constexpr std::string_view installKey = "Software\\7c41e9a2-3b5d-5f08-9e6a-2d4b8c1f0a37";
inline constexpr std::string_view uninstallKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\7c41e9a2-3b5d-5f08-9e6a-2d4b8c1f0a37";
inline constexpr std::string_view installLocationValue = "InstallLocation";
inline constexpr std::string_view displayVersionValue = "DisplayVersion";

inline constexpr std::string_view programFile = "Tesmarind Launcher.exe";
inline constexpr std::string_view uninstallerFile = "Uninstall Tesmarind Launcher.exe";
inline constexpr std::string_view shortcutFile = "Tesmarind Launcher.lnk";
// The install folder's own name and the launcher's data folder under roaming app data.
inline constexpr std::string_view folderName = "Tesmarind Launcher";
// The launcher's Java runtime, inside its data folder; Minecraft runs from there.
inline constexpr std::string_view javaFolder = "Java";

inline constexpr std::string_view closeForRepairSwitch = "--close-for-repair";
inline constexpr std::string_view licenceFileName = "Tesmarind Launcher - Licencia.txt";

static_assert(installKey.ends_with(identifier) && uninstallKey.ends_with(identifier));
static_assert(folderName.size() == 18 && programFile.size() == 22);

}  // namespace tesmarind::launcher
