#include "procs/system_folders_win.hpp"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "common/wide_win.hpp"
#include "procs/installed_record.hpp"

namespace tesmarind {
namespace {

std::string knownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::string out;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)) && path) out = fromWide(path);
  CoTaskMemFree(path);
  return out;
}

}  // namespace

std::string roamingAppDataFolder() { return knownFolder(FOLDERID_RoamingAppData); }

std::string userProfileFolder() { return knownFolder(FOLDERID_Profile); }

std::string userProgramFilesFolder() {
  std::string folder = knownFolder(FOLDERID_UserProgramFiles);
  if (folder.empty()) {
    // Wine lacks this known folder; Windows documents its default location.
    const std::string local = knownFolder(FOLDERID_LocalAppData);
    if (!local.empty()) folder = joinPath(local, "Programs");
  }
  return folder;
}

std::string windowsFolder() {
  std::string folder = knownFolder(FOLDERID_Windows);
  return folder.empty() ? std::string("C:\\Windows") : folder;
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
