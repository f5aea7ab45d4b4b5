// What a started program may inherit: this process's standard handles and
// nothing else. CreateProcessW with inheritance on would hand the child every
// inheritable handle of this process (sockets, files, events); the handle
// list attribute narrows that to the standard handles that are inheritable.
// When none is, nothing is inherited at all. One object per start; the
// calling thread only.
#pragma once
#include <windows.h>

#include <optional>
#include <vector>

#include "common/handles_win.hpp"

namespace tesmarind {

class StandardHandlesOnly {
 public:
  StandardHandlesOnly();
  StandardHandlesOnly(const StandardHandlesOnly&) = delete;
  StandardHandlesOnly& operator=(const StandardHandlesOnly&) = delete;

  // The start-up information to pass with the creation flags below.
  STARTUPINFOW* startup() { return &startup_.StartupInfo; }
  DWORD creationFlags() const { return inherit_ ? EXTENDED_STARTUPINFO_PRESENT : 0; }
  BOOL inheritHandles() const { return inherit_ ? TRUE : FALSE; }

 private:
  STARTUPINFOEXW startup_{};
  std::vector<HANDLE> handles_;  // the list's storage must outlive the start
  std::optional<AttributeList> attributes_;
  bool inherit_ = false;
};

}  // namespace tesmarind
