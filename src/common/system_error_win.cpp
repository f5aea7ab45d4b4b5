#include <windows.h>

#include "common/handles_win.hpp"
#include "common/system_error.hpp"
#include "common/wide_win.hpp"

namespace tesmarind {

std::string systemErrorText(std::uint32_t code) {
  UniqueLocal<wchar_t*> buffer;
  // Language 0: the user's display language, falling back as the system does.
  const DWORD n =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(buffer.put()), 0, nullptr);
  std::string message;
  if (n != 0 && buffer) message = fromWide({buffer.get(), n});
  return composeSystemErrorText(message, code);
}

}  // namespace tesmarind
