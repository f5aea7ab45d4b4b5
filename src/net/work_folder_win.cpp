/*
 * Finds the temporary folder, creates work folders in it and removes old ones. Creation turns the
 * token user's SID into an access list and tries numbered names until one is free. The sweep lists
 * the base folder through a handle, lets the pure staleness rule choose entries, and hands those
 * to the removal code together with the owner check. The plain entry points supply the real
 * process id, clock and owner check to the variants that take them as parameters.
 */
#include <windows.h>
// after windows.h
#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <vector>

#include "common/path_join.hpp"
#include "common/system_error.hpp"
#include "common/handles_win.hpp"
#include "common/wide_win.hpp"
#include "net/folder_removal_win.hpp"
#include "net/work_folder_win.hpp"

namespace tesmarind {
namespace {

WorkFolderError osError(DWORD code) { return {code, systemErrorText(code), false}; }

// Joins the two 32-bit halves: a high part of 1 and a low part of 5 give 4294967301.
std::uint64_t fileTimeValue(const FILETIME& t) {
  return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

DWORD WINAPI systemTempPath(DWORD size, wchar_t* buffer) {
  using GetTempPath2Fn = DWORD(WINAPI*)(DWORD, LPWSTR);
  // Newer systems have GetTempPath2W; looked up at run time so the program
  // still loads where it is missing.
  static const auto getTempPath2 = reinterpret_cast<GetTempPath2Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetTempPath2W")));
  return getTempPath2 != nullptr ? getTempPath2(size, buffer) : GetTempPathW(size, buffer);
}

// The process token's information of one class, or nothing.
std::optional<std::vector<std::byte>> tokenInformation(TOKEN_INFORMATION_CLASS what) {
  UniqueHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return std::nullopt;
  DWORD size = 0;
  // This call has no buffer and is expected to fail; it is made only for the size, so its result
  // is ignored and a size still at 0 means there is nothing to read.
  GetTokenInformation(token.get(), what, nullptr, 0, &size);
  if (size == 0) return std::nullopt;
  std::vector<std::byte> buffer(size);
  if (!GetTokenInformation(token.get(), what, buffer.data(), size, &size)) return std::nullopt;
  // The SID pointer inside the structure points into this same buffer. Moving the vector keeps its
  // memory block and so the pointer, whereas a copy would still point into the original.
  return buffer;
}

}  // namespace

Result<std::string, WorkFolderError> temporaryFolderFrom(TempPathQuery query) {
  wchar_t buffer[MAX_PATH + 1];
  // Cleared so that a query that returns 0 without setting an error does not report a stale one;
  // ERROR_PATH_NOT_FOUND is used then.
  SetLastError(ERROR_SUCCESS);
  // With MAX_PATH at 260 the buffer takes 260 characters and the terminator, so a length of 260 is
  // accepted and 261 or more is refused.
  const DWORD n = query(MAX_PATH + 1, buffer);
  if (n == 0) {
    const DWORD error = GetLastError();
    return std::unexpected(osError(error != ERROR_SUCCESS ? error : ERROR_PATH_NOT_FOUND));
  }
  // A longer path does not fit: the call then gives the size it would need.
  if (n > MAX_PATH) return std::unexpected(osError(ERROR_FILENAME_EXCED_RANGE));
  return fromWide({buffer, n});
}

std::string userTempFolder() { return temporaryFolderFrom(systemTempPath).value_or(std::string()); }

std::optional<std::string> currentUserWorkFolderSddl() {
  const auto buffer = tokenInformation(TokenUser);
  if (!buffer) return std::nullopt;
  const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer->data());
  UniqueLocal<wchar_t*> sidText;
  if (!ConvertSidToStringSidW(user->User.Sid, sidText.put())) return std::nullopt;
  return workFolderSddl(fromWide(sidText.get()));
}

bool ownedByCurrentUser(HANDLE object) {
  PSID owner = nullptr;
  // The owner pointer points into this descriptor, which therefore has to live until both
  // comparisons are done.
  UniqueLocal<PSECURITY_DESCRIPTOR> descriptor;
  if (GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                      descriptor.put()) != ERROR_SUCCESS)
    return false;
  // The token's user, or its default owner: what an elevated run of the same
  // user creates belongs to the Administrators group.
  const auto user = tokenInformation(TokenUser);
  if (user && EqualSid(owner, reinterpret_cast<const TOKEN_USER*>(user->data())->User.Sid)) return true;
  const auto defaultOwner = tokenInformation(TokenOwner);
  return defaultOwner && EqualSid(owner, reinterpret_cast<const TOKEN_OWNER*>(defaultOwner->data())->Owner);
}

std::uint64_t preciseFileTimeNow() {
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  return fileTimeValue(now);
}

Result<WorkFolder, WorkFolderError> createWorkFolderAt(std::string_view base, std::uint32_t processId,
                                                       std::uint64_t unixNanos) {
  // No temporary folder (empty text) is no folder: nothing is made relative
  // to the current folder.
  if (!isFullFolderPath(base)) return std::unexpected(noTemporaryFolderError());
  const std::optional<std::string> sddl = currentUserWorkFolderSddl();
  for (unsigned attempt = 0; attempt < workFolderAttempts; ++attempt) {
    // Process 4242 at 1700000000000000000 ns tries "TesmarindSetup-4242-1700000000000000000-0"
    // first, then the same name ending in -1, up to -15.
    const WorkFolder path = joinPath(base, workFolderName(processId, unixNanos, attempt));
    const std::wstring wide = toWide(path);
    BOOL created = FALSE;
    DWORD error = ERROR_SUCCESS;  // read before the descriptor is freed, which may change it
    if (sddl) {
      UniqueLocal<PSECURITY_DESCRIPTOR> descriptor;
      if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(toWide(*sddl).c_str(), SDDL_REVISION_1,
                                                                descriptor.put(), nullptr))
        return std::unexpected(osError(GetLastError()));
      SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor.get(), FALSE};
      created = CreateDirectoryW(wide.c_str(), &attributes);
      error = GetLastError();
    } else {
      created = CreateDirectoryW(wide.c_str(), nullptr);
      error = GetLastError();
    }
    // CreateDirectoryW fails on a name that exists, so success means this call made the folder;
    // one that was already there is never taken over.
    if (created) return path;
    // Only a taken name leads to another attempt; any other error ends the call at once.
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return std::unexpected(osError(error));
  }
  return std::unexpected(WorkFolderError{ERROR_ALREADY_EXISTS, "no free work folder name", true});
}

Result<WorkFolder, WorkFolderError> createWorkFolder(std::string_view base) {
  return createWorkFolderAt(base, GetCurrentProcessId(), unixNanosFromFileTime(preciseFileTimeNow()));
}

void removeWorkFolder(std::string_view folder) { removeFolderTree(folder); }

void sweepStaleWorkFolders(std::string_view base, const std::function<bool(HANDLE)>& owned,
                           const std::function<void(const std::wstring&)>& afterListing) {
  if (!isFullFolderPath(base)) return;
  const OpenFolder temp = openFolderForListing(base);
  if (!temp.handle) return;
  const RemovalChecks checks{owned, afterListing};
  for (const ListedEntry& listed : listFolder(temp.handle.get())) {
    FolderEntry e;
    // The converted name serves the staleness rule only. Removal gets the listed entry with its
    // original wide name, so characters replaced in the conversion cannot change which entry is
    // meant.
    e.name = fromWide(listed.name);
    e.directory = (listed.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    e.reparsePoint = (listed.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    e.reparseTag = listed.reparseTag;
    e.lastWriteTime = listed.lastWriteTime;
    if (isStaleWorkFolder(e, preciseFileTimeNow())) removeListedEntry(temp, listed, checks);
  }
}

void sweepStaleWorkFolders(std::string_view base) { sweepStaleWorkFolders(base, ownedByCurrentUser, {}); }

}  // namespace tesmarind
