// Port: reading string values from the registry (64-bit view).
// Implementations are stateless and safe to call from any thread.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "procs/install_scope.hpp"

namespace tesmarind {

class RegistryAccess {
 public:
  virtual ~RegistryAccess() = default;
  // A REG_SZ value as UTF-8, or nothing when the key or value is missing, of
  // another type, empty, larger than 65,536 bytes, or unreadable.
  virtual std::optional<std::string> readString(InstallScope scope, std::string_view keyPath,
                                                std::string_view valueName) const = 0;
};

}  // namespace tesmarind
