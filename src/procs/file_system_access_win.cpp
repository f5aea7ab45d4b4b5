/*
 * Answers questions about paths that may not exist yet by walking up to an ancestor that does.
 * Free space and the write probe stop at the first path that is a folder, while path resolving
 * stops at the first one, file or folder, whose final name the system gives. The file and entry
 * checks ask about exactly the path they get. Nothing is kept between calls, so an answer
 * describes only the moment it was given.
 */
#include "procs/file_system_access_win.hpp"

#include <windows.h>

#include <optional>
#include <vector>

#include "common/handles_win.hpp"
#include "common/parent_folder.hpp"
#include "common/wide_win.hpp"
#include "procs/launcher_identity.hpp"

namespace tesmarind {
namespace {

bool isDirectory(const std::wstring& path) {
  const DWORD attrs = GetFileAttributesW(path.c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would pass
  // as a folder.
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring parentOf(const std::wstring& path) { return std::wstring(parentFolder(std::wstring_view(path))); }

// The path itself if it is a folder, else the first ancestor that is one.
std::optional<std::wstring> nearestExistingFolder(std::string_view path) {
  std::wstring candidate = toWide(path);
  while (!candidate.empty()) {
    if (isDirectory(candidate)) return candidate;
    std::wstring parent = parentOf(candidate);
    // A path that is its own parent is the top; without this test the loop would never end there.
    if (parent == candidate) break;
    candidate = std::move(parent);
  }
  return std::nullopt;
}

// Opens a file or folder (links followed) only to ask about it.
UniqueHandle openForQuery(const std::wstring& path) {
  // Asking for attributes only lets the open succeed even where another program shares the file
  // for nothing. FILE_FLAG_BACKUP_SEMANTICS is what allows a folder to be opened at all.
  return UniqueHandle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

std::wstring withSeparator(std::wstring folder) {
  // Empty text stays empty, since a lone separator would name the root of the current drive.
  if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  return folder;
}

// The system's full, link-resolved name of an existing path, without the
// verbatim prefix.
std::optional<std::wstring> finalPath(const std::wstring& path) {
  const UniqueHandle h = openForQuery(path);
  if (!h) return std::nullopt;
  std::vector<wchar_t> buf(1024);
  DWORD n = GetFinalPathNameByHandleW(h.get(), buf.data(), static_cast<DWORD>(buf.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  // When the buffer is too small the call returns the size needed, otherwise the length without
  // the terminator, so only a value below the buffer size is a success. The same test after the
  // second call catches a name that grew in between.
  if (n >= buf.size()) {
    buf.resize(n + 1);
    n = GetFinalPathNameByHandleW(h.get(), buf.data(), static_cast<DWORD>(buf.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  if (n == 0 || n >= buf.size()) return std::nullopt;
  std::wstring out(buf.data(), n);
  // The UNC form is tested first because it also starts with the shorter prefix:
  // "\\?\UNC\server\share" becomes "\\server\share", and "\\?\C:\x" becomes "C:\x".
  if (out.starts_with(L"\\\\?\\UNC\\"))
    out = L"\\\\" + out.substr(8);
  else if (out.starts_with(L"\\\\?\\"))
    out = out.substr(4);
  return out;
}

class WinFileSystemAccess final : public FileSystemAccess {
 public:
  std::optional<std::uint64_t> freeSpace(std::string_view path) const override {
    const auto folder = nearestExistingFolder(path);
    if (!folder) return std::nullopt;
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(folder->c_str(), &available, nullptr, nullptr)) return std::nullopt;
    return available.QuadPart;
  }

  bool canCreateFiles(std::string_view path) const override {
    const auto folder = nearestExistingFolder(path);
    if (!folder) return false;
    // The process id keeps two programs probing the same folder apart, and
    // keeps a probe left behind by a failed delete from blocking the next one.
    const std::wstring probe =
        withSeparator(*folder) + L".tesmarind-setup-probe-" + std::to_wstring(GetCurrentProcessId());
    // CREATE_NEW never opens a file that is already there, so the delete below can only follow a
    // probe made here; a name already in use gives the answer no.
    UniqueHandle h(CreateFileW(probe.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return false;
    h.reset();  // closed before the delete
    DeleteFileW(probe.c_str());
    return true;
  }

  bool isFile(std::string_view path) const override {
    const UniqueHandle h = openForQuery(toWide(path));
    if (!h) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL ok = GetFileInformationByHandle(h.get(), &info);
    return ok && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  bool hasEntries(std::string_view folder) const override {
    const std::wstring pattern = withSeparator(toWide(folder)) + L"*";
    WIN32_FIND_DATAW data{};
    const UniqueFind find(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0));
    // Covers a folder that is missing or cannot be listed, and also an empty drive root, which has
    // no "." entry to match.
    if (!find) return false;
    bool found = false;
    // Stops at the first real entry: "." and ".." come first when present.
    do {
      const std::wstring_view name = data.cFileName;
      if (name != L"." && name != L"..") {
        found = true;
        break;
      }
    } while (FindNextFileW(find.get(), &data));
    return found;
  }

  std::string resolvePath(std::string_view path) const override {
    const std::wstring original = toWide(path);
    std::wstring ancestor = original;
    while (!ancestor.empty()) {
      if (const auto resolved = finalPath(ancestor)) {
        // Relies on the ancestor being a leading part of the original text. If "C:\link" resolves
        // to "D:\data", the path "C:\link\new\app" leaves "\new\app" and gives "D:\data\new\app".
        std::wstring rest = original.substr(ancestor.size());
        std::wstring out = *resolved;
        // After an ancestor that ends in its separator, such as "C:\", the rest starts with a
        // name; a separator is then added only if the resolved path lacks one.
        if (!rest.empty() && rest.front() != L'\\' && rest.front() != L'/') out = withSeparator(out);
        return fromWide(out + rest);
      }
      std::wstring parent = parentOf(ancestor);
      if (parent == ancestor) break;
      ancestor = std::move(parent);
    }
    return std::string(path);
  }
};

}  // namespace

std::unique_ptr<FileSystemAccess> buildFileSystemAccess() { return std::make_unique<WinFileSystemAccess>(); }

}  // namespace tesmarind
