// The one owner of a kernel object handle (files, folders, tokens, threads,
// events): closed when the owner goes. Any thread.
#pragma once
#include <windows.h>

#include <memory>

namespace tesmarind {

struct HandleCloser {
  void operator()(HANDLE h) const {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// Takes a CreateFileW-style result: INVALID_HANDLE_VALUE becomes an empty owner.
inline UniqueHandle ownFileHandle(HANDLE h) {
  return UniqueHandle(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

}  // namespace tesmarind
