// Starting a thread where the system may refuse one (out of memory or
// handles): the refusal is a value, never an exception that escapes or a
// terminate. Each user turns "no thread" into its own module's error. The
// starter is a seam so that tests can refuse threads. Thread-safe.
#pragma once
#include <functional>
#include <optional>
#include <thread>

namespace tesmarind {

using ThreadWork = std::move_only_function<void()>;

// Starts `work` on a new thread; nothing when no thread could be started (the
// work is then dropped without running).
using ThreadStarter = std::function<std::optional<std::thread>(ThreadWork work)>;

// The system's starter.
std::optional<std::thread> startThread(ThreadWork work) noexcept;

// Starts `work` with `starter` and lets the thread run on its own; false when
// it could not be started.
bool startDetached(const ThreadStarter& starter, ThreadWork work);

}  // namespace tesmarind
