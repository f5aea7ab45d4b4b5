// Finding the installed launcher for the engine: the record of the first scope
// (current user, then all users) whose program file exists. The answer, found
// or not, replaces the engine's cached record. Any thread.
#pragma once
#include <optional>

#include "flow/engine.hpp"

namespace tesmarind {

std::optional<InstalledRecord> findInstalled(const Engine& engine);

}  // namespace tesmarind
