// The launcher's end-user licence (Spanish, 7-bit ASCII, CRLF line ends), as
// carried in the program and written out byte for byte. Immutable; any thread.
#pragma once
#include <string_view>

namespace tesmarind {

std::string_view licenceText();

}  // namespace tesmarind
