/*
 * Covers the parts of the work folder code that need no disk: the folder name, the access list
 * text, the time conversion and the rule that picks stale folders. Sweep cases are FolderEntry
 * values built in memory and judged against a fixed time, so the real clock has no effect on them.
 */
#include "net/work_folder.hpp"

#include <gtest/gtest.h>

namespace tesmarind {
namespace {

constexpr std::uint64_t hour = 3600ULL * 10000000ULL;  // in FILETIME units
constexpr std::uint64_t now = 134000000000000000ULL;   // late 2025

TEST(WorkFolder, NameAndAccessList) {
  EXPECT_EQ(workFolderName(4312, 1765600000123456700ULL, 0), "TesmarindSetup-4312-1765600000123456700-0");
  EXPECT_EQ(workFolderName(7, 0, 15), "TesmarindSetup-7-0-15");
  EXPECT_EQ(workFolderSddl("S-1-5-21-1-2-3-1001"),
            "D:P(A;OICI;FA;;;S-1-5-21-1-2-3-1001)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)");
}

TEST(WorkFolder, FileTimeToUnixNanos) {
  // 116444736000000000 is 1970-01-01 as a FILETIME. One tick more is 100 ns, and an earlier time
  // gives 0 instead of wrapping round in unsigned arithmetic.
  EXPECT_EQ(unixNanosFromFileTime(116444736000000000ULL), 0U);
  EXPECT_EQ(unixNanosFromFileTime(116444736000000001ULL), 100U);
  EXPECT_EQ(unixNanosFromFileTime(5), 0U);  // before 1970
}

TEST(WorkFolder, SweepKeepsAllButOldExactPrefixFolders) {
  const auto folder = [](std::string name, std::uint64_t age) {
    return FolderEntry{std::move(name), true, false, 0, now - age};
  };
  struct Case {
    const char* what;
    FolderEntry entry;
    bool removed;
  };
  FolderEntry file = folder("TesmarindSetup-1-2-3", 25 * hour);
  file.directory = false;
  FolderEntry junction = folder("TesmarindSetup-1-2-3", 25 * hour);
  junction.reparsePoint = true;
  junction.reparseTag = 0xA0000003;  // mount point
  // Bit 0x20000000 of a tag marks a name surrogate: 0xA0000003 and 0xA000000C have it, 0x9000001A
  // does not.
  FolderEntry symlink = junction;
  symlink.reparseTag = 0xA000000C;
  FolderEntry hostLink = junction;  // what Wine reports for a host symbolic link
  hostLink.reparseTag = 0;
  FolderEntry otherReparse = junction;  // not a name surrogate (for example a cloud file)
  otherReparse.reparseTag = 0x9000001A;
  FolderEntry future = folder("TesmarindSetup-1-2-3", 0);
  future.lastWriteTime = now + hour;
  // The limit is strict: 24 h is kept and one tick more is removed. For the future entry an
  // unsigned now - lastWriteTime would wrap to a huge age, yet it must stay.
  const Case cases[] = {
      {"25 h old", folder("TesmarindSetup-1-2-3", 25 * hour), true},
      {"just over a day", folder("TesmarindSetup-1-2-3", 24 * hour + 1), true},
      {"exactly a day", folder("TesmarindSetup-1-2-3", 24 * hour), false},
      {"23 h old", folder("TesmarindSetup-1-2-3", 23 * hour), false},
      {"future", future, false},
      {"a file", file, false},
      {"junction", junction, false},
      {"symbolic link", symlink, false},
      {"host link (tag 0)", hostLink, false},
      {"other reparse point", otherReparse, true},
      {"other case", folder("tesmarindsetup-1-2-3", 25 * hour), false},
      {"prefix only", folder("TesmarindSetup-", 25 * hour), true},
      {"shorter than the prefix", folder("TesmarindSetup", 25 * hour), false},
      {"prefix not at the start", folder("xTesmarindSetup-1", 25 * hour), false},
  };
  for (const auto& c : cases) EXPECT_EQ(isStaleWorkFolder(c.entry, now), c.removed) << c.what;
}

}  // namespace
}  // namespace tesmarind
