// Port: the shell services the engine uses. Nothing started through it inherits
// an elevation this process may have. Implementations are stateless apart from
// their fixed settings and safe to call from any thread.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tesmarind {

class ShellAccess {
 public:
  virtual ~ShellAccess() = default;
  // The public desktop when `allUsers`, else the user's desktop; nothing when
  // Windows cannot provide it.
  virtual std::optional<std::string> desktopFolder(bool allUsers) const = 0;
  // Starts the launcher with "--close-for-repair" without waiting; the error is a
  // system error text or "no desktop shell to start it from".
  virtual Result<void, std::string> startCloseForRepair(std::string_view program) const = 0;
  // Starts the launcher for the ordinary user without waiting; the error is the
  // system error text.
  virtual Result<void, std::string> openLauncher(std::string_view program) const = 0;
  // Another installer of the launcher holds its named mutex.
  virtual bool otherInstallerOpen() const = 0;
  // Writes the licence into a new work folder and opens it in the user's text
  // editor, unelevated; whether that worked.
  virtual bool showLicence() const = 0;
};

}  // namespace tesmarind
