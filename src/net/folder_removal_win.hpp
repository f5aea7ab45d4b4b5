// Removing a folder tree that another process of the same user may be
// changing at the same time, without being redirected by it.
//
// The folder is opened once by path; from then on every object is checked and
// deleted through its own handle: entries are listed through the folder's
// handle, each entry is opened without following a link
// (FILE_FLAG_OPEN_REPARSE_POINT) at the folder's own final path, and that one
// handle must show the listed object (same volume and file id), at the listed
// place (its final path is the folder's plus the listed name), before it is
// deleted through the same handle (FILE_DISPOSITION_INFO). A link is deleted
// itself, never entered. An entry swapped for a link or junction after the
// listing fails these checks and is left alone, as is an entry of a system
// that follows links even when asked not to (Wine: such a handle shows the
// link's target, and deleting through it would delete the target).
// Whatever is left stays for a later sweep. Stateless; any thread.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/handles_win.hpp"

namespace tesmarind {

// One entry of a folder as listing it through the folder's handle reports it.
struct ListedEntry {
  std::wstring name;
  std::uint32_t attributes = 0;
  std::uint32_t reparseTag = 0;     // for reparse points
  std::uint64_t lastWriteTime = 0;  // 100 ns since 1601
  std::uint64_t fileId = 0;
};

// An open folder and the final path of what the handle shows.
struct OpenFolder {
  UniqueHandle handle;
  std::wstring finalPath;  // "\\?\C:\...", no trailing separator
  std::uint32_t volume = 0;
};

// Opens `path` (following links in it: it is the caller's own base) to list it.
// Empty handle on failure.
OpenFolder openFolderForListing(std::string_view path);

// Every entry but "." and "..", read through the folder's handle; the listing
// stops at the first entry that cannot be read.
std::vector<ListedEntry> listFolder(HANDLE folder);

struct RemovalChecks {
  // Whether the top entry, open as this handle, may go (the sweep: owned by
  // this process's user). Asked once, before anything is deleted.
  std::function<bool(HANDLE)> mayRemove;
  // Called after each folder has been listed, before any listed entry is
  // opened (tests swap entries here).
  std::function<void(const std::wstring& folderFinalPath)> afterListing;
};

// Removes the listed entry of `parent` and, for a folder, everything in it.
void removeListedEntry(const OpenFolder& parent, const ListedEntry& entry, const RemovalChecks& checks = {});

// Removes the folder at `path` with everything in it; its parent is opened by
// path, the folder itself as an entry of the parent. A relative path, or one
// without a parent, removes nothing.
void removeFolderTree(std::string_view path, const RemovalChecks& checks = {});

}  // namespace tesmarind
