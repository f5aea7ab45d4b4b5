// The first step of URL parsing, shared by the parser and the lenient scan
// that names a refused URL's host. Pure, thread-safe.
#pragma once
#include <string>
#include <string_view>

namespace tesmarind::url_detail {

// Removes leading and trailing C0 controls and spaces, every tab and newline,
// and replaces malformed UTF-8 by U+FFFD (the standard works on scalar values).
std::string preprocess(std::string_view input);

}  // namespace tesmarind::url_detail
