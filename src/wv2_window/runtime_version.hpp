// The WebView2 runtime's version and the rule that reads it from Edge Update's
// "pv" value. Pure, thread-safe.
#pragma once
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "procs/install_scope.hpp"

namespace tesmarind {

struct RuntimeVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t build = 0;
  std::uint32_t patch = 0;

  auto operator<=>(const RuntimeVersion&) const = default;
  // "92.0.902.49"
  std::string toString() const;
};

// The WebView2 runtime's stable channel as Edge Update names it: its version
// is under Clients\<id>, its folder for loaders under ClientState\<id>.
inline constexpr std::string_view runtimeClientId = "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// Where Edge Update keeps its records: the scope's hive and the key prefix
// below it (the machine's through the 32-bit view, or not, and the user's).
struct EdgeUpdateRoot {
  InstallScope scope;
  std::string_view prefix;
};
inline constexpr EdgeUpdateRoot machineRoot32{InstallScope::AllUsers, "SOFTWARE\\WOW6432Node\\"};
inline constexpr EdgeUpdateRoot machineRoot{InstallScope::AllUsers, "SOFTWARE\\"};
inline constexpr EdgeUpdateRoot userRoot{InstallScope::CurrentUser, "Software\\"};

// Below this the runtime cannot host the page.
inline constexpr RuntimeVersion minimumRuntimeVersion{92, 0, 902, 49};

// One to four dot-separated unsigned 32-bit numbers (an optional "+" each),
// after trimming Unicode blanks; missing parts are 0; all zeros is refused.
std::optional<RuntimeVersion> parseRuntimeVersion(std::string_view text);

}  // namespace tesmarind
