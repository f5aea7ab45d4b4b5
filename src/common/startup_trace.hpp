// Time stamps of the start-up's steps, for the start-up benchmark only
// (bench/startup). A build configured with TESMARIND_STARTUP_TRACE=ON (the
// benchmark's own build; a release build refuses it) appends one line per
// step to the file named by the environment variable
// TESMARIND_STARTUP_TRACE_FILE. In every other build a trace point compiles
// to nothing, so the product writes no log. Any thread.
//
// A line is "<side>\t<process id>\t<microseconds>\t<step>": the side is the
// one the compiling target names (TESMARIND_TRACE_SIDE: the program, the
// runtime double's DLL inside it, the benchmark's bare window), so that the
// double's cost is never mixed up with the program's; the time is
// QueryPerformanceCounter's, which under Wine is the host's
// CLOCK_MONOTONIC_RAW.
#pragma once

#ifdef TESMARIND_STARTUP_TRACE

#ifndef TESMARIND_TRACE_SIDE
#define TESMARIND_TRACE_SIDE "program"
#endif

namespace tesmarind {
void traceStartupStep(const char* side, const char* step) noexcept;
}  // namespace tesmarind

#define TESMARIND_TRACE(step) ::tesmarind::traceStartupStep(TESMARIND_TRACE_SIDE, step)
// Only the first time this point is passed (a step that repeats, such as a frame).
#define TESMARIND_TRACE_ONCE(step)                                             \
  do {                                                                         \
    [[maybe_unused]] static const bool traced = (TESMARIND_TRACE(step), true); \
  } while (false)

#else

#define TESMARIND_TRACE(step) static_cast<void>(0)
#define TESMARIND_TRACE_ONCE(step) static_cast<void>(0)

#endif
