#!/usr/bin/env bash
# Runs every test tier: native (g++), windows (MinGW under Wine) and, where the
# project has them, the browser and whole-program tests. Prints "tier NAME: N s"
# for every tier, writes build/logs/times.tsv (tier, test, seconds, limit) from
# CTest's and node's own timings, lists the slowest tests and those near their
# limit, and counts the retries of the test set-up by helper. The last line is
# "N passed, N failed" summed over all tiers; the exit code is non-zero on any
# failure or build error.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/lib/tiers.sh

# Package installation (a fresh machine's share of the run, timed apart).
t=$(now)
scripts/bootstrap.sh || { fail_build "bootstrap failed"; summary; exit 1; }
tier_done bootstrap "$t"

mkdir -p build/logs
jobs=$(nproc)
# Every helper that retries a set-up step appends a line here (one per retry).
export TESMARIND_RETRY_LOG="$root/build/logs/retries.tsv"
: >"$TESMARIND_RETRY_LOG"
: >build/logs/times.tsv
run_start=$(now)

# One format: code the pinned formatter would change fails the run
# (scripts/format.sh rewrites it).
t=$(now)
if scripts/format.sh --check >build/logs/format.log 2>&1; then
  passed=$((passed + 1))
else
  head -n 20 build/logs/format.log
  fail_build "code is not formatted (scripts/format.sh fixes it)"
fi
tier_done format "$t"

# Native tier. TESMARIND_NATIVE_PRESET=native-asan runs it under the sanitizers.
native=${TESMARIND_NATIVE_PRESET:-native}
t=$(now)
if cmake --preset "$native" >build/logs/native-configure.log 2>&1 &&
   cmake --build --preset "$native" -j "$jobs" >build/logs/native-build.log 2>&1; then
  tier_done "native configure+build" "$t"
  t=$(now)
  ctest_tier native "$native" -j "$jobs"
  tier_done "native tests" "$t"
else
  tail -n 40 build/logs/native-configure.log build/logs/native-build.log
  fail_build "native build failed"
  tier_done "native configure+build" "$t"
fi

# The Windows build (product, tests and fixtures).
export TESMARIND_BUILD="$root/build/windows"
source scripts/wine-env.sh
t=$(now)
windows_built=0
if windows_build build/logs/windows-build.log; then
  windows_built=1
else
  fail_build "windows build failed"
fi
tier_done "windows build" "$t"

# The CPU-bound rest (the ThreadSanitizer build and run, the release check's
# two builds) runs at the lowest priority while the Windows tests wait on
# Wine: they take the cores the Wine tier leaves idle, never its turn.
start_background_builds

cleanup() {
  stop_background_builds
  wine_cleanup
}
trap cleanup EXIT

# Windows tier, under Wine in a fresh copy of the run's pristine prefix, with
# a private X server; CTest runs the tests in parallel, the resources they
# share locked (cmake/win_test_locks.cmake).
if [ "$windows_built" = 1 ]; then
  t=$(now)
  source scripts/xvfb.sh || fail_build "no X display for the Windows tests"
  make_pristine_prefix || fail_build "no pristine Wine prefix (build/logs/prefix.log)"
  fresh_prefix "$TESMARIND_BUILD/wineprefix" && fresh_prefix "$TESMARIND_BUILD/wineprefix-system-dpi" &&
    scripts/wine-warm.sh
  tier_done "prefix+xvfb" "$t"
  t=$(now)
  ctest_tier windows windows -j "${TESMARIND_WINDOWS_JOBS:-4}"
  tier_done "windows ctest" "$t"
fi

# The release configuration, built and signed as a publisher does it
# (throwaway feed keys and signing authority, the stand-in bootstrapper as the
# carried file), built twice to prove it reproducible, its signature checked
# and a tampered copy refused: each check counts. The whole-program tier runs
# the signed file once through a fresh install.
t=$(now)
wait_background release-check
tier_done "waiting for release-check" "$t"
count_release_check
# Without a signed exe the check above has already counted the failure.
if [ -f build/release-check/dist/TesmarindSetup.exe ]; then
  export TESMARIND_RELEASE_BUILD="$root/build/release-check"
fi

# Browser and whole-program tier (node's test runner), when the project has
# it, in a fresh copy of the pristine prefix.
if [ -x scripts/e2e.sh ]; then
  t=$(now)
  if [ "$windows_built" = 1 ]; then
    for p in e2e-prefix e2e-double-prefix; do fresh_prefix "$TESMARIND_BUILD/$p"; done
  fi
  export TESMARIND_E2E_TIMES="$root/build/logs/e2e-times.tsv"
  : >"$TESMARIND_E2E_TIMES"
  e2e_tier build/logs/e2e.log
  cat "$TESMARIND_E2E_TIMES" >>build/logs/times.tsv
  tier_done e2e "$t"
fi

t=$(now)
wait_background tsan
tier_done "waiting for tsan build" "$t"
count_tsan

print_background_tiers
tier_done "whole run" "$run_start"
python3 scripts/lib/times.py report build/logs/times.tsv
print_retries "$TESMARIND_RETRY_LOG"

[ "$failed" -gt 0 ] && status=1
summary
exit "$status"
