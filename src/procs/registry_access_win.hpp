// The Windows registry reader (RegGetValueW). Stateless; any thread.
#pragma once
#include "procs/registry_access.hpp"

namespace tesmarind {

class WinRegistryAccess final : public RegistryAccess {
 public:
  std::optional<std::string> readString(InstallScope scope, std::string_view keyPath,
                                        std::string_view valueName) const override;
};

}  // namespace tesmarind
