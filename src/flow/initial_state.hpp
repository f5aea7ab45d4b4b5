// The initial state and the folder choice: read-only commands that run on a
// blocking-pool thread and change nothing but the cached installed record.
#pragma once
#include <nlohmann/json.hpp>
#include <optional>

#include "flow/engine.hpp"

namespace tesmarind {

// {"installed": {"version", "folder"} or null, "folder", "folderProtected",
// "size": MiB with one decimal, or null when the feed is not read in time}.
nlohmann::json getState(const Engine& engine);

// {"folder", "protected"} for the picked folder's install folder, or null when
// the dialog is cancelled or the pick is not a usable folder.
nlohmann::json chooseFolder(const Engine& engine, FolderPicker& picker);

// round(bytes / 1048576 * 10) / 10, halves away from zero; nothing when not finite.
std::optional<double> sizeInMiB(std::uint64_t bytes);

}  // namespace tesmarind
