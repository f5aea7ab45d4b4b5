// Full Unicode lower-casing of UTF-8 text, as used to compare Windows paths and
// process names without regard to case. Malformed UTF-8 becomes U+FFFD. Pure.
#pragma once
#include <string>
#include <string_view>

namespace tesmarind {

std::string lowerCaseUnicode(std::string_view text);

}  // namespace tesmarind
