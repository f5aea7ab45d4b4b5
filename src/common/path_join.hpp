// Windows path joining on UTF-8 text, shared by every module that names files.
// Pure, thread-safe.
#pragma once
#include <string>
#include <string_view>

namespace tesmarind {

// Ordinary path joining: one backslash between the two, none added when `folder`
// already ends with a separator (or is empty).
std::string joinPath(std::string_view folder, std::string_view name);

}  // namespace tesmarind
