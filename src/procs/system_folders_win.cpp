#include "procs/system_folders_win.hpp"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "common/wide_win.hpp"
#include "procs/installed_record.hpp"

namespace tesmarind {
namespace {

std::optional<std::string> knownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::optional<std::string> out;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)) && path) out = fromWide(path);
  CoTaskMemFree(path);
  return out;
}

}  // namespace

std::string roamingAppDataFolder() { return knownFolder(FOLDERID_RoamingAppData).value_or(""); }

std::string userProfileFolder() { return knownFolder(FOLDERID_Profile).value_or(""); }

std::string localAppDataFolder() { return knownFolder(FOLDERID_LocalAppData).value_or(""); }

std::string userProgramFilesFolder() {
  if (auto folder = knownFolder(FOLDERID_UserProgramFiles)) return *folder;
  // Wine lacks this known folder; Windows documents its default location.
  if (const auto local = knownFolder(FOLDERID_LocalAppData)) return joinPath(*local, "Programs");
  return {};
}

std::string windowsFolder() {
  return knownFolder(FOLDERID_Windows).value_or("C:\\Windows");
}

std::optional<std::string> desktopFolderPath(bool allUsers) {
  return knownFolder(allUsers ? FOLDERID_PublicDesktop : FOLDERID_Desktop);
}

bool processIsElevated() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  const BOOL ok = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
  CloseHandle(token);
  return ok && elevation.TokenIsElevated != 0;
}

}  // namespace tesmarind
