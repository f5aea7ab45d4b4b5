// Quoting one argument for a Windows command line, by the rules programs use to
// split it again (CommandLineToArgvW and the C runtime). Pure.
#pragma once
#include <string>
#include <string_view>

namespace tesmarind {

// Unchanged when it has no blank, tab or quote and is not empty; otherwise in
// double quotes, with quotes escaped and the backslashes before them doubled.
std::string quoteCommandLineArgument(std::string_view argument);

}  // namespace tesmarind
