#include "net/folder_removal_win.hpp"

#include <array>
#include <optional>

#include "common/wide_win.hpp"
#include "net/work_folder.hpp"

namespace tesmarind {
namespace {

// A tree deeper than this (which only another process can have made) is left
// for a later sweep rather than walked with ever more open handles.
constexpr int maxDepth = 32;

// What removal needs of an entry's handle: listing (folders), reading the
// attributes and the owner, clearing read-only, and deleting.
constexpr DWORD entryAccess =
    DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE;
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// FileDispositionInfoEx (Windows 10 1709 and later), which the headers name
// only for newer targets than ours; older systems refuse it and the plain
// disposition follows.
constexpr auto fileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

std::uint64_t fileTimeValue(LARGE_INTEGER t) { return static_cast<std::uint64_t>(t.QuadPart); }

std::wstring finalPathOf(HANDLE h) {
  std::wstring path(MAX_PATH, L'\0');
  for (int i = 0; i < 2; ++i) {
    const DWORD n = GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(n);
  }
  return {};
}

bool samePath(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// What one handle shows of its object.
struct HandleFacts {
  std::uint32_t attributes = 0;
  std::uint32_t reparseTag = 0;
  std::uint32_t volume = 0;
  std::uint64_t fileId = 0;
  std::wstring finalPath;
};

std::optional<HandleFacts> factsOf(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandle(h, &info)) return std::nullopt;
  if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) return std::nullopt;
  HandleFacts facts;
  facts.attributes = tag.FileAttributes;
  facts.reparseTag = tag.ReparseTag;
  facts.volume = info.dwVolumeSerialNumber;
  facts.fileId = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  facts.finalPath = finalPathOf(h);
  if (facts.finalPath.empty()) return std::nullopt;
  return facts;
}

// Deletes the object open as `h` (its name goes now or when the last handle
// closes). Read-only objects are made writable first where the system's
// extended request cannot ignore the attribute itself.
bool deleteThroughHandle(HANDLE h, std::uint32_t attributes) {
  FILE_DISPOSITION_INFO_EX ex{FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS |
                              FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE};
  if (SetFileInformationByHandle(h, fileDispositionInfoEx, &ex, sizeof ex)) return true;
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    FILE_BASIC_INFO basic{};
    if (GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) {
      basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
      if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
      SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic);
    }
  }
  FILE_DISPOSITION_INFO plain{TRUE};
  return SetFileInformationByHandle(h, FileDispositionInfo, &plain, sizeof plain) != FALSE;
}

OpenFolder asFolder(UniqueHandle handle, const HandleFacts& facts) {
  return OpenFolder{std::move(handle), facts.finalPath, facts.volume};
}

void removeEntryAt(const OpenFolder& parent, const ListedEntry& entry, const RemovalChecks& checks, int depth,
                   bool listed);

void removeContents(const OpenFolder& folder, const RemovalChecks& checks, int depth) {
  const std::vector<ListedEntry> entries = listFolder(folder.handle.get());
  if (checks.afterListing) checks.afterListing(folder.finalPath);
  for (const ListedEntry& entry : entries) removeEntryAt(folder, entry, checks, depth, true);
}

void removeEntryAt(const OpenFolder& parent, const ListedEntry& entry, const RemovalChecks& checks, int depth,
                   bool listed) {
  if (depth > maxDepth) return;
  const std::wstring expectedPath = parent.finalPath + L"\\" + entry.name;
  UniqueHandle handle = UniqueHandle(CreateFileW(expectedPath.c_str(), entryAccess, shareAll, nullptr, OPEN_EXISTING,
                                                 FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return;
  const auto facts = factsOf(handle.get());
  if (!facts) return;
  // The handle must show the listed object at the listed place: anything
  // swapped in since, or a link the system followed, fails here.
  if (facts->volume != parent.volume || !samePath(facts->finalPath, expectedPath)) return;
  if (listed && facts->fileId != entry.fileId) return;
  const bool listedAsLink = listed && (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  const bool isLink = (facts->attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (listedAsLink && !isLink) return;  // the handle is not the link itself
  if (depth == 0 && checks.mayRemove && !checks.mayRemove(handle.get())) return;
  if (!isLink && (facts->attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    const OpenFolder folder = asFolder(std::move(handle), *facts);
    removeContents(folder, checks, depth + 1);
    deleteThroughHandle(folder.handle.get(), facts->attributes);
    return;
  }
  deleteThroughHandle(handle.get(), facts->attributes);
}

// Splits "C:\a\b" into "C:\a" and "b" (a trailing separator is ignored);
// nothing when there is no parent.
std::optional<std::pair<std::string, std::string>> splitLast(std::string_view path) {
  while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
  const auto at = path.find_last_of("\\/");
  if (at == std::string_view::npos || at + 1 >= path.size()) return std::nullopt;
  std::string parent(path.substr(0, at));
  if (parent.size() == 2 && parent[1] == ':') parent += '\\';  // "C:" alone is relative
  return std::pair{parent, std::string(path.substr(at + 1))};
}

}  // namespace

OpenFolder openFolderForListing(std::string_view path) {
  UniqueHandle handle =
      UniqueHandle(CreateFileW(toWide(path).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE, shareAll,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return {};
  const auto facts = factsOf(handle.get());
  if (!facts || !(facts->attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
  std::wstring finalPath = facts->finalPath;
  while (!finalPath.empty() && finalPath.back() == L'\\') finalPath.pop_back();  // a drive's root
  return OpenFolder{std::move(handle), std::move(finalPath), facts->volume};
}

std::vector<ListedEntry> listFolder(HANDLE folder) {
  std::vector<ListedEntry> entries;
  alignas(LARGE_INTEGER) std::array<std::byte, 64 * 1024> buffer;
  for (FILE_INFO_BY_HANDLE_CLASS request = FileIdBothDirectoryRestartInfo;; request = FileIdBothDirectoryInfo) {
    if (!GetFileInformationByHandleEx(folder, request, buffer.data(), static_cast<DWORD>(buffer.size())))
      return entries;  // ERROR_NO_MORE_FILES at the end, or a failure: stop either way
    std::size_t offset = 0;
    for (;;) {
      const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + offset);
      const std::wstring_view name(info->FileName, info->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") {
        ListedEntry entry;
        entry.name = name;
        entry.attributes = info->FileAttributes;
        // For reparse points the listing puts the reparse tag where the EA size would be.
        entry.reparseTag = (info->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? info->EaSize : 0;
        entry.lastWriteTime = fileTimeValue(info->LastWriteTime);
        entry.fileId = static_cast<std::uint64_t>(info->FileId.QuadPart);
        entries.push_back(std::move(entry));
      }
      if (info->NextEntryOffset == 0) break;
      offset += info->NextEntryOffset;
    }
  }
}

void removeListedEntry(const OpenFolder& parent, const ListedEntry& entry, const RemovalChecks& checks) {
  removeEntryAt(parent, entry, checks, 0, true);
}

void removeFolderTree(std::string_view path, const RemovalChecks& checks) {
  if (!isFullFolderPath(path)) return;
  const auto parts = splitLast(path);
  if (!parts) return;
  const OpenFolder parent = openFolderForListing(parts->first);
  if (!parent.handle) return;
  ListedEntry entry;
  entry.name = toWide(parts->second);
  removeEntryAt(parent, entry, checks, 0, false);
}

}  // namespace tesmarind
