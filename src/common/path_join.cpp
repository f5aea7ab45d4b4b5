#include "common/path_join.hpp"

namespace tesmarind {

std::string joinPath(std::string_view folder, std::string_view name) {
  std::string out(folder);
  // As ordinary Windows path joining: a bare drive ("D:") takes no separator,
  // since "D:name" is relative to that drive's current folder.
  const bool bareDrive = out.size() == 2 && out[1] == ':';
  if (!out.empty() && !bareDrive && out.back() != '\\' && out.back() != '/') out += '\\';
  out += name;
  return out;
}

}  // namespace tesmarind
