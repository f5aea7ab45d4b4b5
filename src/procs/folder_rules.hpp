// Rules for install folders: the default folder, the folder made from the
// user's choice, its validation, and whether a folder is forbidden (the
// launcher's data folder), protected (needs all-users rights) or busy (holds
// unrelated files). Paths are Windows paths as UTF-8 text. Pure functions of
// their arguments and the ports they are given; any thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tesmarind {

class FileSystemAccess;
class RegistryAccess;

enum class FolderProblem : std::uint8_t { NotAbsolute = 0, BadCharacter = 1, TooShallow = 2 };

// "NotAbsolute", "BadCharacter", "TooShallow".
std::string_view folderProblemText(FolderProblem problem);

// `userProgramFiles` joined with "Tesmarind Launcher"; empty when it is empty.
std::string defaultInstallFolder(std::string_view userProgramFiles);

// The install folder for a chosen folder: "Tesmarind Launcher" appended unless
// the chosen folder already has that name; then validated.
Result<std::string, FolderProblem> installFolderFor(std::string_view chosen);

// Nothing when the folder is a usable absolute install folder.
std::optional<FolderProblem> validateFolder(std::string_view folder);

// For the folder of an installed record: nothing when acceptable, else the
// reason ("the registered folder is not valid (X)" or "the launcher's data folder").
std::optional<std::string> checkRegisteredFolder(std::string_view folder, std::string_view roamingAppData,
                                                 const FileSystemAccess& fs);

// The folder overlaps the launcher's data folder, as written or once resolved.
bool isForbiddenFolder(std::string_view folder, std::string_view roamingAppData, const FileSystemAccess& fs);

// Installing there needs all-users rights. Not elevated: no probe file can be
// created there. Elevated: the folder is not the profile folder or inside it.
bool isProtectedFolder(std::string_view folder, bool elevated, std::string_view userProfile,
                       const FileSystemAccess& fs);

// The folder holds entries, but neither launcher file, and is not the folder of
// a launcher record in either scope.
bool isBusyFolder(std::string_view folder, const RegistryAccess& registry, const FileSystemAccess& fs);

// Lower-cased (full Unicode), forward slashes made backslashes, repeated
// separators (but the leading pair of a server path) made one and "."
// components dropped, ending in exactly one backslash.
std::string normalFolderForm(std::string_view path);
// One folder's normal form starts with the other's.
bool foldersOverlap(std::string_view a, std::string_view b);
bool samePath(std::string_view a, std::string_view b);

// Drive or server-and-share prefix one, root backslash one, each named part one;
// "." parts and repeated or trailing separators add nothing.
std::size_t componentCount(std::string_view path);

}  // namespace tesmarind
