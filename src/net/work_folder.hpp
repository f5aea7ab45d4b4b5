// Work folders: private, uniquely named folders under the user's temporary
// folder that hold the files the program hands to other programs (installers,
// the licence text). The naming, the access list text and the sweep's rule are
// pure and live here; the folder operations themselves are Windows calls
// (work_folder_win.cpp). Everything here is stateless and thread-safe.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tesmarind {

// Every work folder's name starts with this, and the start-up sweep removes nothing else.
inline constexpr std::string_view workFolderPrefix = "TesmarindSetup-";

// How many names one createWorkFolder call tries before it gives up.
inline constexpr unsigned workFolderAttempts = 16;

// The full path of one created work folder.
using WorkFolder = std::string;

// Why a work folder could not be created: the system's code and text, or
// "no free work folder name" (alreadyExists) after every attempt collided.
struct WorkFolderError {
  std::uint32_t code = 0;
  std::string text;
  bool alreadyExists = false;
  bool operator==(const WorkFolderError&) const = default;
};

// "TesmarindSetup-<pid>-<nanoseconds since 1970>-<attempt>", no padding.
std::string workFolderName(std::uint32_t processId, std::uint64_t unixNanos, unsigned attempt);

// The access list: only the user, Local System and the Administrators, full
// access, inherited by everything inside, nothing inherited from the parent.
std::string workFolderSddl(std::string_view userSid);

// A FILETIME (100 ns since 1601) as nanoseconds since 1970; 0 before 1970.
std::uint64_t unixNanosFromFileTime(std::uint64_t fileTime);

// One entry of the temporary folder as the directory listing reports it.
struct FolderEntry {
  std::string name;  // UTF-8, unpaired surrogates already replaced
  bool directory = false;
  bool reparsePoint = false;
  std::uint32_t reparseTag = 0;     // meaningful only for reparse points
  std::uint64_t lastWriteTime = 0;  // 100 ns units since 1601
};

// Whether the start-up sweep removes this entry at `now` (100 ns since 1601):
// an exact-prefix directory, not a link, last written more than 24 h ago and
// not in the future.
bool isStaleWorkFolder(const FolderEntry& entry, std::uint64_t now);

// Whether `path` names a folder by its full path: a drive letter with a
// separator ("C:\...") or a UNC or device path ("\\server\share", "\\?\C:\...").
// An empty or relative base is never a work folder's parent.
bool isFullFolderPath(std::string_view path);

// What createWorkFolder answers when its base is no full path (the
// temporary folder could not be had).
WorkFolderError noTemporaryFolderError();

// --- Windows (work_folder_win.cpp) ---

// The user's temporary folder (GetTempPath2W where the system has it, else
// GetTempPathW), or empty text when the system cannot give it or it is longer
// than MAX_PATH; then the sweep does nothing and createWorkFolder fails.
std::string userTempFolder();

// Creates a new work folder under `base` with the private access list (default
// permissions when the user's SID cannot be read); fails with
// noTemporaryFolderError() when `base` is no full path.
[[nodiscard]] Result<WorkFolder, WorkFolderError> createWorkFolder(std::string_view base);

// Deletes the folder and everything in it through handles, never following a
// link and never acting on a path again after checking it (see
// folder_removal_win.hpp). Errors are ignored: whatever stays is left to a
// later sweep.
void removeWorkFolder(std::string_view folder);

// Removes the work folders of earlier runs that are more than 24 hours old and
// belong to this process's user; nothing when `base` is no full path.
void sweepStaleWorkFolders(std::string_view base);

}  // namespace tesmarind
