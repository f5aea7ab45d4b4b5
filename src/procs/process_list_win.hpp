// The Windows ProcessList (Toolhelp snapshot, limited-query image paths).
// Stateless; any thread.
#pragma once
#include <memory>

#include "procs/process_list.hpp"

namespace tesmarind {

std::unique_ptr<ProcessList> buildProcessList();

}  // namespace tesmarind
