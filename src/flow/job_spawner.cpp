/*
 * Passes each job to the injected thread starter and returns its result.
 */
#include "flow/job_spawner.hpp"

namespace tesmarind {

bool ThreadJobSpawner::spawn(std::function<void()> job) { return startDetached(threads_, std::move(job)); }

}  // namespace tesmarind
