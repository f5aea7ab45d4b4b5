#include <windows.h>
// after windows.h
#include <sddl.h>

#include <memory>
#include <vector>

#include "common/system_error.hpp"
#include "common/wide_win.hpp"
#include "net/work_folder_win.hpp"
#include "procs/installed_record.hpp"

namespace tesmarind {
namespace {

struct HandleCloser {
  void operator()(HANDLE h) const { CloseHandle(h); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

struct LocalFreer {
  void operator()(void* p) const { LocalFree(p); }
};

struct FindCloser {
  void operator()(HANDLE h) const { FindClose(h); }
};
using UniqueFind = std::unique_ptr<void, FindCloser>;

WorkFolderError osError(DWORD code) { return {code, systemErrorText(code), false}; }

std::uint64_t fileTimeValue(const FILETIME& t) {
  return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

// Deletes a link itself, never what it points to. A directory link goes with
// RemoveDirectoryW, a file link with DeleteFileW; Wine's host links may answer
// to either.
void removeLink(const std::wstring& path, bool directory) {
  if (directory) {
    if (!RemoveDirectoryW(path.c_str())) DeleteFileW(path.c_str());
  } else {
    if (!DeleteFileW(path.c_str())) RemoveDirectoryW(path.c_str());
  }
}

void removeFile(const std::wstring& path, DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_READONLY)
    SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  DeleteFileW(path.c_str());
}

// Depth-first removal that never enters a reparse point, whatever its tag.
void removeTree(const std::wstring& folder) {
  WIN32_FIND_DATAW entry;
  const std::wstring pattern = folder + L"\\*";
  UniqueFind find(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH));
  if (find.get() != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring_view name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring child = folder + L"\\" + entry.cFileName;
      const DWORD attributes = entry.dwFileAttributes;
      if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        removeLink(child, (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
      else if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        removeTree(child);
      else
        removeFile(child, attributes);
    } while (FindNextFileW(find.get(), &entry));
  } else {
    find.release();
  }
  find.reset();
  RemoveDirectoryW(folder.c_str());
}

// The folder itself may be a link: then only the link goes.
void removeWide(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
    removeLink(path, (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
  else if (attributes & FILE_ATTRIBUTE_DIRECTORY)
    removeTree(path);
}

}  // namespace

std::string userTempFolder() {
  using GetTempPath2Fn = DWORD(WINAPI*)(DWORD, LPWSTR);
  // Newer systems have GetTempPath2W; looked up at run time so the program
  // still loads where it is missing.
  static const auto getTempPath2 = reinterpret_cast<GetTempPath2Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetTempPath2W")));
  wchar_t buffer[MAX_PATH + 1];
  const DWORD n = getTempPath2 != nullptr ? getTempPath2(MAX_PATH + 1, buffer)
                                          : GetTempPathW(MAX_PATH + 1, buffer);
  if (n == 0 || n > MAX_PATH) return {};
  return fromWide({buffer, n});
}

std::optional<std::string> currentUserWorkFolderSddl() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return std::nullopt;
  const UniqueHandle token(raw);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0) return std::nullopt;
  std::vector<std::byte> buffer(size);
  if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return std::nullopt;
  const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
  wchar_t* sidText = nullptr;
  if (!ConvertSidToStringSidW(user->User.Sid, &sidText)) return std::nullopt;
  const std::unique_ptr<void, LocalFreer> freeSid(sidText);
  return workFolderSddl(fromWide(sidText));
}

std::uint64_t preciseFileTimeNow() {
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  return fileTimeValue(now);
}

Result<WorkFolder, WorkFolderError> createWorkFolderAt(std::string_view base, std::uint32_t processId,
                                                       std::uint64_t unixNanos) {
  const std::optional<std::string> sddl = currentUserWorkFolderSddl();
  for (unsigned attempt = 0; attempt < workFolderAttempts; ++attempt) {
    const WorkFolder path = joinPath(base, workFolderName(processId, unixNanos, attempt));
    const std::wstring wide = toWide(path);
    BOOL created = FALSE;
    if (sddl) {
      PSECURITY_DESCRIPTOR descriptor = nullptr;
      if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(toWide(*sddl).c_str(), SDDL_REVISION_1,
                                                                &descriptor, nullptr))
        return std::unexpected(osError(GetLastError()));
      SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
      created = CreateDirectoryW(wide.c_str(), &attributes);
      const DWORD error = GetLastError();
      LocalFree(descriptor);
      SetLastError(error);
    } else {
      created = CreateDirectoryW(wide.c_str(), nullptr);
    }
    if (created) return path;
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return std::unexpected(osError(error));
  }
  return std::unexpected(WorkFolderError{ERROR_ALREADY_EXISTS, "no free work folder name", true});
}

Result<WorkFolder, WorkFolderError> createWorkFolder(std::string_view base) {
  return createWorkFolderAt(base, GetCurrentProcessId(), unixNanosFromFileTime(preciseFileTimeNow()));
}

void removeWorkFolder(std::string_view folder) { removeWide(toWide(folder)); }

void sweepStaleWorkFolders(std::string_view base) {
  WIN32_FIND_DATAW entry;
  std::wstring basePath = toWide(base);
  while (!basePath.empty() && (basePath.back() == L'\\' || basePath.back() == L'/')) basePath.pop_back();
  const std::wstring pattern = basePath + L"\\*";
  UniqueFind find(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH));
  if (find.get() == INVALID_HANDLE_VALUE) {
    find.release();
    return;
  }
  do {
    FolderEntry e;
    e.name = fromWide(entry.cFileName);
    e.directory = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    e.reparsePoint = (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    e.reparseTag = entry.dwReserved0;
    e.lastWriteTime = fileTimeValue(entry.ftLastWriteTime);
    if (isStaleWorkFolder(e, preciseFileTimeNow())) removeWide(basePath + L"\\" + entry.cFileName);
  } while (FindNextFileW(find.get(), &entry));
}

}  // namespace tesmarind
