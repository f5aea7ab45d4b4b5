// The folder a Windows path names its last part in, by text alone (nothing is
// looked up on disk). Pure, thread-safe.
#pragma once
#include <string_view>

namespace tesmarind {

// The path without its last part and the separators before it, as Windows
// paths read: "\" and "/" separate, "C:" and "\\server" are roots. A root, or
// a path that is only a root, is its own parent ("C:\" stays "C:\"); a single
// relative part has none (""). "C:\a\b" gives "C:\a", "C:\a" gives "C:\",
// "a\b\" gives "a\b". A slice of `path`; UTF-8 or, at the Win32 boundary, UTF-16
// (the separators are ASCII, so no conversion is needed on the way).
std::string_view parentFolder(std::string_view path);
std::wstring_view parentFolder(std::wstring_view path);

}  // namespace tesmarind
