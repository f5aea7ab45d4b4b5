// One run of the carried WebView2 bootstrapper: written into a new private
// work folder, checked and held against changes, run silently, cleaned up.
// Blocks for as long as the bootstrapper runs. Any thread; touches no shared
// state (the ports are stateless).
#pragma once
#include <cstddef>
#include <span>
#include <string_view>

#include "net/work_file_access.hpp"
#include "procs/program_runner.hpp"
#include "wv2_window/bootstrapper_result.hpp"

namespace tesmarind {

inline constexpr std::string_view bootstrapperFileName = "MicrosoftEdgeWebview2Setup.exe";
inline constexpr std::string_view bootstrapperArguments = "/silent /install";

// `carried` is the bootstrapper as the program carries it; its digest is
// computed afresh on every run, so the file that runs is the file carried.
BootstrapperResult runBootstrapper(WorkFileAccess& files, const ProgramRunner& runner, std::string_view workBase,
                                   std::span<const std::byte> carried);

}  // namespace tesmarind
