// The system error text: the operating system's message for an error code, in
// the user's display language, followed by " (os error N)".
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tesmarind {

// Pure half: joins a (possibly empty) system message and its code. The line
// break the system leaves at the end of its message is dropped.
std::string composeSystemErrorText(std::string_view message, std::uint32_t code);

// Windows half (system_error_win.cpp): asks FormatMessageW for the message.
std::string systemErrorText(std::uint32_t code);

}  // namespace tesmarind
