/*
 * Finds the bootstrapper resource in the running module and returns a view of it without copying;
 * a failure at the find, load or lock step gives an empty span.
 */
#include "lib/carried_bootstrapper_win.hpp"

#include <windows.h>

#include "lib/resource_ids.h"

namespace tesmarind {

std::span<const std::byte> carriedBootstrapper() {
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(TESMARIND_BOOTSTRAPPER_RESOURCE), RT_RCDATA);
  if (found == nullptr) return {};
  HGLOBAL loaded = LoadResource(nullptr, found);
  const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (data == nullptr) return {};
  return {static_cast<const std::byte*>(data), SizeofResource(nullptr, found)};
}

}  // namespace tesmarind
