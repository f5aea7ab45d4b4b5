/*
 * Asks Windows for known folders and for the elevation of the process token. The folder functions
 * go through knownFolder, which answers nothing on failure; they then turn that into empty text, a
 * fallback path or pass it on. No result is kept, so a repeated call asks again.
 */
#include "procs/system_folders_win.hpp"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "common/handles_win.hpp"
#include "common/path_join.hpp"
#include "common/wide_win.hpp"
#include "procs/installed_record.hpp"

namespace tesmarind {
namespace {

std::optional<std::string> knownFolder(REFKNOWNFOLDERID id) {
  // SHGetKnownFolderPath allocates the path and leaves freeing it to the caller, hence the owning
  // wrapper.
  UniqueTaskMemory<PWSTR> path;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, path.put())) && path) return fromWide(path.get());
  return std::nullopt;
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

std::string windowsFolder() { return knownFolder(FOLDERID_Windows).value_or("C:\\Windows"); }

std::optional<std::string> desktopFolderPath(bool allUsers) {
  return knownFolder(allUsers ? FOLDERID_PublicDesktop : FOLDERID_Desktop);
}

bool processIsElevated() {
  UniqueHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  const BOOL ok = GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size);
  return ok && elevation.TokenIsElevated != 0;
}

}  // namespace tesmarind
