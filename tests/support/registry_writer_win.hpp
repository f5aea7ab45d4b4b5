// Writes real values into the (Wine) registry for tests and removes its keys
// again when dropped. Test-only; one thread.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "common/wide_win.hpp"

namespace tesmarind::test {

class RegistryWriter {
 public:
  RegistryWriter() = default;
  RegistryWriter(const RegistryWriter&) = delete;
  RegistryWriter& operator=(const RegistryWriter&) = delete;
  ~RegistryWriter() {
    for (auto it = created_.rbegin(); it != created_.rend(); ++it)
      RegDeleteKeyExW(it->hive, it->path.c_str(), it->view, 0);
  }

  // Raw bytes of any type; `view` is KEY_WOW64_64KEY or KEY_WOW64_32KEY.
  bool setRaw(HKEY hive, const std::string& key, const std::string& value, DWORD type, const void* data, DWORD bytes,
              REGSAM view = KEY_WOW64_64KEY) {
    HKEY k = nullptr;
    const std::wstring path = toWide(key);
    if (RegCreateKeyExW(hive, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &k, nullptr) != ERROR_SUCCESS)
      return false;
    created_.push_back({hive, path, view});
    const std::wstring name = toWide(value);
    const LONG rc = RegSetValueExW(k, name.c_str(), 0, type, static_cast<const BYTE*>(data), bytes);
    RegCloseKey(k);
    return rc == ERROR_SUCCESS;
  }

  bool setString(HKEY hive, const std::string& key, const std::string& value, const std::wstring& text,
                 REGSAM view = KEY_WOW64_64KEY) {
    return setRaw(hive, key, value, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)),
                  view);
  }

 private:
  struct Created {
    HKEY hive;
    std::wstring path;
    REGSAM view;
  };
  std::vector<Created> created_;
};

}  // namespace tesmarind::test
