// Where the page lives: one https origin of the program's own whose requests
// the web view hands to the program (see page_answers.hpp), so that nothing of
// the page comes from a file path or a network host. ".invalid" can never
// resolve, so a request the program failed to answer goes nowhere. The IPC
// origin is named in the page's policy for the shell's command channel; the
// program answers its requests itself too (404), and they never leave the
// web view either. Pure constants.
#pragma once
#include <string>
#include <string_view>

#include "lib/page_files.hpp"

namespace tesmarind {

inline constexpr std::string_view pageOrigin = "https://tesmarindsetup.invalid";
inline constexpr std::string_view ipcOrigin = "http://ipc.localhost";

// The address of the page's document.
inline std::string pageAddress() { return std::string(pageOrigin) + std::string(pageDocument); }

// The URL names a resource of this origin ("https://host/..." exactly, so that
// "https://host.evil" or "https://host@evil" do not count).
inline bool isOnOrigin(std::string_view url, std::string_view origin) {
  return url.size() > origin.size() && url.starts_with(origin) && url[origin.size()] == '/';
}

}  // namespace tesmarind
