#include "common/parent_folder.hpp"

namespace tesmarind {
namespace {

template <class Char>
bool isSeparator(Char c) {
  return c == Char('\\') || c == Char('/');
}

template <class Char>
bool isLetter(Char c) {
  return (c >= Char('A') && c <= Char('Z')) || (c >= Char('a') && c <= Char('z'));
}

// Length of the root: a drive ("C:") or a server ("\\server"), then the separators after it.
template <class Char>
std::size_t rootLength(std::basic_string_view<Char> path) {
  std::size_t n = 0;
  if (path.size() >= 2 && isLetter(path[0]) && path[1] == Char(':')) {
    n = 2;
  } else if (path.size() >= 3 && isSeparator(path[0]) && isSeparator(path[1]) && !isSeparator(path[2])) {
    n = 2;
    while (n < path.size() && !isSeparator(path[n])) ++n;
  }
  while (n < path.size() && isSeparator(path[n])) ++n;
  return n;
}

template <class Char>
std::basic_string_view<Char> parentOf(std::basic_string_view<Char> path) {
  const std::size_t root = rootLength(path);
  if (root == path.size()) return path;
  std::size_t end = path.size();
  // A trailing separator ends an empty last part: only the separators go.
  if (!isSeparator(path[end - 1])) {
    while (end > root && !isSeparator(path[end - 1])) --end;
  }
  while (end > root && isSeparator(path[end - 1])) --end;
  return path.substr(0, end);
}

}  // namespace

std::string_view parentFolder(std::string_view path) { return parentOf(path); }
std::wstring_view parentFolder(std::wstring_view path) { return parentOf(path); }

}  // namespace tesmarind
