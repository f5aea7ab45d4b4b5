// Where a launcher installation (or a WebView2 runtime record) lives.
#pragma once
#include <cstdint>

namespace tesmarind {

// The numeric value added to HKEY_CURRENT_USER (0x80000001) gives the hive:
// 0 is HKEY_CURRENT_USER, 1 is HKEY_LOCAL_MACHINE.
enum class InstallScope : std::uint8_t { CurrentUser = 0, AllUsers = 1 };

}  // namespace tesmarind
