/*
 * Reads the release feed, a small line-based subset of YAML, into a ReleaseInfo or a FeedError.
 * readLatestYml checks size and encoding and hands the text to parseLatestYml, which sends each
 * line to readIndented or readTopLevel; both store unchecked text in one ReaderState. Top-level
 * lines set the state's list flag, which decides whether the indented lines after them count.
 * Values are judged in checkValues after the last line, since the path, the file entries and the
 * digest may come in any order.
 */
#include "feed/latest_yml.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "common/ascii.hpp"
#include "common/text.hpp"
#include "common/utf.hpp"
#include "feed/version.hpp"
#include "verify/base64.hpp"

namespace tesmarind {
namespace {

// Values stay optional text, so that checkValues can tell an absent key from an empty one.
struct FileEntry {
  std::optional<std::string> url;
  std::optional<std::string> sha512;
  std::optional<std::string> size;
};

struct ReaderState {
  std::optional<std::string> version;
  std::optional<std::string> path;
  std::optional<std::string> sha512;
  std::vector<FileEntry> files;
  bool inFilesList = false;
};

struct KeyValue {
  std::string_view key;
  std::string_view value;
};

// Removes one pair of matching quotes around a non-empty inner text. No escapes.
std::string_view unquote(std::string_view value) {
  for (const char quote : {'\'', '"'}) {
    if (value.size() >= 2 && value.front() == quote && value.back() == quote) return value.substr(1, value.size() - 2);
  }
  return value;
}

// "key: value" at the first ":"; the key trimmed, non-empty and without spaces.
std::optional<KeyValue> splitKeyValue(std::string_view text) {
  // Later colons belong to the value: "url: a:b" gives the key "url" and the value "a:b".
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view key = trimUnicodeSpace(text.substr(0, colon));
  if (key.empty() || key.find(' ') != std::string_view::npos) return std::nullopt;
  return KeyValue{key, unquote(trimUnicodeSpace(text.substr(colon + 1)))};
}

FeedError malformed(std::string_view what) { return FeedMalformed{std::string(what)}; }

// Built in place: GCC 12 misreads a moved variant inside std::unexpected as uninitialised.
Result<ReleaseInfo, FeedError> refused(FeedError e) {
  return Result<ReleaseInfo, FeedError>(std::unexpect, std::move(e));
}

std::optional<FeedError> readIndented(std::string_view line, ReaderState& state) {
  // Indented lines under any other key are skipped without being parsed, so nested data there
  // cannot make the feed malformed.
  if (!state.inFilesList) return std::nullopt;
  std::string_view item = trimUnicodeSpaceStart(line);
  if (item.size() >= 2 && item.starts_with("- ")) {
    state.files.emplace_back();
    item.remove_prefix(2);
  }
  // A property before the first "- " item has no entry to belong to.
  if (state.files.empty()) return malformed("files");
  const auto pair = splitKeyValue(item);
  if (!pair) return malformed("files");
  FileEntry& entry = state.files.back();
  // Unknown keys are ignored, and a repeated key overwrites the earlier value.
  if (pair->key == "url") entry.url = std::string(pair->value);
  if (pair->key == "sha512") entry.sha512 = std::string(pair->value);
  if (pair->key == "size") entry.size = std::string(pair->value);
  return std::nullopt;
}

std::optional<FeedError> readTopLevel(std::string_view line, ReaderState& state) {
  const auto pair = splitKeyValue(line);
  if (!pair) return malformed("line");
  // Only an empty "files:" opens (or continues) the list; any other key closes it.
  state.inFilesList = pair->key == "files" && pair->value.empty();
  if (pair->key == "version") state.version = std::string(pair->value);
  if (pair->key == "path") state.path = std::string(pair->value);
  if (pair->key == "sha512") state.sha512 = std::string(pair->value);
  return std::nullopt;
}

std::optional<std::uint64_t> parseDecimal(std::string_view text) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reports overflow through ec, so a number too large for 64 bits is refused and not
  // wrapped.
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;  // above 2^64 - 1
  return value;
}

// The order of the checks decides which error a feed with several faults gets. The version is
// judged first because the file name check relies on it.
Result<ReleaseInfo, FeedError> checkValues(const ReaderState& state) {
  if (!state.version || !isValidVersion(*state.version)) return refused(malformed("version"));
  if (!state.path) return refused(malformed("path"));
  // The top-level path selects the entry by exact match with its url; with duplicates the first
  // one wins.
  const auto entry = std::find_if(state.files.begin(), state.files.end(),
                                  [&](const FileEntry& f) { return f.url && *f.url == *state.path; });
  if (entry == state.files.end()) return refused(malformed("files"));
  if (!isAcceptableFileName(*state.path, *state.version)) return refused(FeedBadFile{});
  // The entry's own digest wins over the top-level one, which is only a fallback. If the entry's
  // digest is present but bad, the feed is refused without trying the other.
  const auto& digestText = entry->sha512 ? entry->sha512 : state.sha512;
  if (!digestText) return refused(malformed("sha512"));
  const auto digest = decodeBase64(*digestText);
  // A SHA-512 digest is 64 bytes; the length must be settled before the copy into info.sha512
  // below.
  if (!digest || digest->size() != 64) return refused(malformed("sha512"));
  const auto size = entry->size ? parseDecimal(*entry->size) : std::nullopt;
  if (!size) return refused(malformed("size"));
  // A number out of range is a different error from a missing or unreadable one: "0" gives
  // FeedBadSize, "12 MB" a malformed size.
  if (*size < 1 || *size > maxInstallerSize) return refused(FeedBadSize{});

  ReleaseInfo info{*state.version, *state.path, {}, *size};
  std::copy(digest->begin(), digest->end(), info.sha512.begin());
  return info;
}

}  // namespace

Result<ReleaseInfo, FeedError> parseLatestYml(std::string_view text) {
  ReaderState state;
  while (!text.empty()) {
    const auto end = text.find('\n');
    // On a last line without a line break, end is npos and substr takes the rest of the text.
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

    const std::string_view trimmed = trimUnicodeSpaceEnd(line);
    // Skipped before the indent is looked at, so a blank line or a comment does not close the
    // files list.
    if (trimmed.empty() || trimUnicodeSpaceStart(trimmed).starts_with('#')) continue;  // blank or comment
    // Only the space character indents; a tab-indented line is a (bad) top-level line.
    const auto problem = trimmed.starts_with(' ') ? readIndented(trimmed, state) : readTopLevel(trimmed, state);
    if (problem) return refused(std::move(*problem));
  }
  return checkValues(state);
}

Result<ReleaseInfo, FeedError> readLatestYml(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The size comes first, so an oversized feed is refused without being scanned.
  if (bytes.size() > maxFeedBytes) return refused(malformed("too big"));
  if (!isValidUtf8(text)) return refused(malformed("utf-8"));
  return parseLatestYml(text);
}

bool isAcceptableFileName(std::string_view name, std::string_view version) {
  // Neither slash nor colon is allowed, so an accepted name is a single path part without a drive.
  // For version 1.2.3, "app-1.2.3.exe" passes, while "app.exe" lacks the version and
  // "a/app-1.2.3.exe" has a separator.
  const auto allowed = [](char c) { return isAsciiAlpha(c) || isAsciiDigit(c) || c == '.' || c == '-' || c == '_'; };
  return name.size() <= 128 && endsWithIgnoringAsciiCase(name, ".exe") &&
         name.find(version) != std::string_view::npos && name.find("..") == std::string_view::npos &&
         !name.starts_with('.') && std::all_of(name.begin(), name.end(), allowed);
}

}  // namespace tesmarind
