#include <windows.h>

#include "common/system_error.hpp"
#include "common/wide_win.hpp"

namespace tesmarind {

std::string systemErrorText(std::uint32_t code) {
  wchar_t* buffer = nullptr;
  // Language 0: the user's display language, falling back as the system does.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string message;
  if (n != 0 && buffer != nullptr) message = fromWide({buffer, n});
  if (buffer != nullptr) LocalFree(buffer);
  return composeSystemErrorText(message, code);
}

}  // namespace tesmarind
