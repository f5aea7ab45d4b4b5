// The subcommands of tesmarind-feed. Each takes its arguments (after the
// subcommand's name) and returns the process exit code: 0 success, 1 the
// check failed (its text printed), 2 bad arguments or unreadable files (one
// line on standard error). Single-threaded.
#pragma once
#include <span>
#include <string_view>

namespace tesmarind::feedtool {

int keygen(std::span<const std::string_view> args);
int sign(std::span<const std::string_view> args);
int release(std::span<const std::string_view> args);
int verify(std::span<const std::string_view> args);
int check(std::span<const std::string_view> args);

}  // namespace tesmarind::feedtool
