/*
 * Formats a system error for display, with a fixed phrase standing in when trimming leaves no
 * message.
 */
#include "common/system_error.hpp"

#include "common/text.hpp"

namespace tesmarind {

std::string composeSystemErrorText(std::string_view message, std::uint32_t code) {
  message = trimUnicodeSpace(message);
  std::string out(message.empty() ? std::string_view("unknown error") : message);
  out += " (os error " + std::to_string(code) + ")";
  return out;
}

}  // namespace tesmarind
