// Decoding the page's command arguments. Pure; any thread.
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "flow/install_opts.hpp"

namespace tesmarind {

// Parses the JSON text of a command's argument object. A key given twice in
// one object is refused ("duplicate field `folder`") instead of one copy
// silently winning. The error is the rejection text of the call.
Result<nlohmann::json, std::string> parseCommandArgs(std::string_view text);

// The `opts` argument of install: an object with `folder` (text, required) and
// `desktopShortcut` (boolean, true when absent; other keys ignored), or an
// array of one or two elements in that order.
Result<InstallOpts, std::string> decodeInstallArgs(const nlohmann::json& args);

}  // namespace tesmarind
