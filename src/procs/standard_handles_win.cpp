/*
 * Prepares a child start that inherits only usable standard handles. The constructor sets inherit_
 * last, so the accessors describe either the finished handle list or a plain start without
 * inheritance.
 */
#include "procs/standard_handles_win.hpp"

#include <algorithm>

namespace tesmarind {
namespace {

bool inheritable(HANDLE h) {
  DWORD flags = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetHandleInformation(h, &flags) &&
         (flags & HANDLE_FLAG_INHERIT) != 0;
}

}  // namespace

StandardHandlesOnly::StandardHandlesOnly() {
  startup_.StartupInfo.cb = sizeof startup_;
  const HANDLE standard[] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                             GetStdHandle(STD_ERROR_HANDLE)};
  // CreateProcessW fails when the list names a handle twice or one that is not inheritable. Output
  // and error often share one handle, which then goes in once.
  for (HANDLE h : standard)
    if (inheritable(h) && std::find(handles_.begin(), handles_.end(), h) == handles_.end()) handles_.push_back(h);
  if (handles_.empty()) return;  // a GUI start usually has none: the child gets none either

  attributes_.emplace(1);
  if (!*attributes_ ||
      !UpdateProcThreadAttribute(attributes_->get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                 handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
    // inherit_ is still false here, so this ends like the case with no handles.
    attributes_.reset();
    handles_.clear();
    return;
  }
  startup_.lpAttributeList = attributes_->get();
  startup_.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup_.StartupInfo.hStdInput = standard[0];
  startup_.StartupInfo.hStdOutput = standard[1];
  startup_.StartupInfo.hStdError = standard[2];
  inherit_ = true;
}

}  // namespace tesmarind
