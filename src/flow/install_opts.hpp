// The install command's argument, as the page sends it under the key `opts`.
#pragma once
#include <string>

namespace tesmarind {

struct InstallOpts {
  std::string folder;  // as chosen, before it becomes the install folder
  bool desktopShortcut = true;
  bool operator==(const InstallOpts&) const = default;
};

}  // namespace tesmarind
