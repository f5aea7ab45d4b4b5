#include "net/work_folder.hpp"

#include "common/ascii.hpp"

namespace tesmarind {
namespace {

// 100 ns intervals between 1601-01-01 and 1970-01-01.
constexpr std::uint64_t unixEpochAsFileTime = 116444736000000000ULL;
constexpr std::uint64_t dayInFileTime = 86400ULL * 10000000ULL;

// Reparse tags with this bit name another file or folder (links, junctions).
constexpr std::uint32_t nameSurrogateBit = 0x20000000U;

}  // namespace

std::string workFolderName(std::uint32_t processId, std::uint64_t unixNanos, unsigned attempt) {
  return std::string(workFolderPrefix) + std::to_string(processId) + "-" + std::to_string(unixNanos) + "-" +
         std::to_string(attempt);
}

std::string workFolderSddl(std::string_view userSid) {
  return "D:P(A;OICI;FA;;;" + std::string(userSid) + ")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
}

std::uint64_t unixNanosFromFileTime(std::uint64_t fileTime) {
  if (fileTime < unixEpochAsFileTime) return 0;
  return (fileTime - unixEpochAsFileTime) * 100;
}

bool isFullFolderPath(std::string_view path) {
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() >= 3 && isAsciiAlpha(path[0]) && path[1] == ':' && separator(path[2])) return true;
  // "\\server\share\..." and "\\?\C:\...": two separators and a name.
  return path.size() >= 3 && separator(path[0]) && separator(path[1]) && !separator(path[2]);
}

WorkFolderError noTemporaryFolderError() {
  // ERROR_PATH_NOT_FOUND: the folder the work folder belongs in is not there.
  return {3, "no temporary folder", false};
}

bool isStaleWorkFolder(const FolderEntry& entry, std::uint64_t now) {
  if (!entry.name.starts_with(workFolderPrefix)) return false;
  if (!entry.directory) return false;
  // Tag 0 is no valid tag on Windows, but is what some file systems (and Wine,
  // for host symbolic links) report for a link: it is kept as one.
  if (entry.reparsePoint && ((entry.reparseTag & nameSurrogateBit) != 0 || entry.reparseTag == 0)) return false;
  if (entry.lastWriteTime > now) return false;
  return now - entry.lastWriteTime > dayInFileTime;
}

}  // namespace tesmarind
