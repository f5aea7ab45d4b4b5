// What a command that starts a run answers: its JSON answer, or the text the
// call is rejected with (the page then shows its generic failure).
#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "common/result.hpp"

namespace tesmarind {

using CommandAnswer = Result<nlohmann::json, std::string>;

// The rejection when the run's thread could not be started.
inline CommandAnswer noThreadForRun() {
  return std::unexpected(std::string("cannot start the installation: the system has no thread to spare"));
}

}  // namespace tesmarind
