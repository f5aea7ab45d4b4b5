// The user's known folders and this process's elevation, read from Windows.
// Each folder is empty text when Windows cannot provide it. Any thread.
#pragma once
#include <optional>
#include <string>

namespace tesmarind {

std::string roamingAppDataFolder();  // FOLDERID_RoamingAppData
std::string userProfileFolder();     // FOLDERID_Profile
std::string localAppDataFolder();    // FOLDERID_LocalAppData
// FOLDERID_UserProgramFiles; where Windows lacks it (Wine), its documented
// default: the local application-data folder joined with "Programs".
std::string userProgramFilesFolder();
std::string windowsFolder();  // FOLDERID_Windows, else "C:\Windows"
// FOLDERID_PublicDesktop when `allUsers`, else FOLDERID_Desktop; nothing when
// Windows cannot provide it.
std::optional<std::string> desktopFolderPath(bool allUsers);

// The process token is elevated (TokenElevation); false when it cannot be read.
bool processIsElevated();

}  // namespace tesmarind
