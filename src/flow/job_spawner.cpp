#include "flow/job_spawner.hpp"

#include <thread>

namespace tesmarind {

void ThreadJobSpawner::spawn(std::function<void()> job) { std::thread(std::move(job)).detach(); }

}  // namespace tesmarind
