// Unguessable tokens for the shell's per-launch secret and session cookie, from
// the system's cryptographic random source (getrandom on Linux,
// BCryptGenRandom on Windows). Thread-safe.
#pragma once
#include <optional>
#include <string>

namespace tesmarind {

// 32 random bytes as 64 lower-case hex digits; nothing when the system's random
// source fails (the shell then refuses to start rather than use a weak secret).
std::optional<std::string> randomToken();

}  // namespace tesmarind
