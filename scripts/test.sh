#!/usr/bin/env bash
# Runs every test tier: native (g++), windows (MinGW under Wine) and, where the
# project has them, the browser and whole-program tests. The last line is
# "N passed, N failed" summed over all tiers; the exit code is non-zero on any
# failure or build error.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

passed=0
failed=0
status=0
summary() { echo "$passed passed, $failed failed"; }
fail_build() { echo "test.sh: $1" >&2; failed=$((failed + 1)); status=1; }

# Adds CTest's own counts ("NN% tests passed, F tests failed out of T") to the totals.
count_ctest() {
  local line t f
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -1)
  if [ -z "$line" ]; then
    tail -n 30 "$1"
    fail_build "no test results in $1"
    return
  fi
  f=$(sed -E 's/.* ([0-9]+) tests? failed out of.*/\1/' <<<"$line")
  t=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
  passed=$((passed + t - f))
  failed=$((failed + f))
}

# Adds a GoogleTest run's own counts to the totals; a non-zero exit without a
# failed test (a sanitizer report) counts as one failure.
count_gtest() {
  local p f
  p=$(grep -E '^\[  PASSED  \] [0-9]+ tests?' "$1" | tail -1 | awk '{print $4}')
  f=$(grep -E '^\[  FAILED  \] [0-9]+ tests?' "$1" | tail -1 | awk '{print $4}')
  passed=$((passed + ${p:-0}))
  failed=$((failed + ${f:-0}))
  if [ "$2" -ne 0 ] && [ -z "$f" ]; then
    grep -m5 -E 'WARNING: ThreadSanitizer|SUMMARY' "$1"
    fail_build "$1: exit $2"
  fi
}

scripts/bootstrap.sh || { fail_build "bootstrap failed"; summary; exit 1; }

mkdir -p build/logs
jobs=$(nproc)

# One format: code the pinned formatter would change fails the run
# (scripts/format.sh rewrites it).
if scripts/format.sh --check >build/logs/format.log 2>&1; then
  passed=$((passed + 1))
else
  head -n 20 build/logs/format.log
  fail_build "code is not formatted (scripts/format.sh fixes it)"
fi

# Native tier. TESMARIND_NATIVE_PRESET=native-asan runs it under the sanitizers.
native=${TESMARIND_NATIVE_PRESET:-native}
if cmake --preset "$native" >build/logs/native-configure.log 2>&1 &&
   cmake --build --preset "$native" -j "$jobs" >build/logs/native-build.log 2>&1; then
  ctest --preset "$native" -j "$jobs" --output-on-failure >build/logs/native-test.log 2>&1 || status=1
  grep -E '\*\*\*|Errors while running' build/logs/native-test.log | head -40
  count_ctest build/logs/native-test.log
else
  tail -n 40 build/logs/native-configure.log build/logs/native-build.log
  fail_build "native build failed"
fi

# The whole native test binary again under ThreadSanitizer: the engine's tests
# race commands, runs, cancels and the window close on real threads on purpose,
# and no test is left out by a hand-kept list. Only the test binary is built.
if cmake --preset native-tsan >build/logs/tsan-configure.log 2>&1 &&
   cmake --build --preset native-tsan -j "$jobs" --target core_tests >build/logs/tsan-build.log 2>&1; then
  TSAN_OPTIONS="halt_on_error=0 exitcode=66" build/native-tsan/core_tests \
    >build/logs/tsan-test.log 2>&1
  count_gtest build/logs/tsan-test.log $?
else
  tail -n 40 build/logs/tsan-configure.log build/logs/tsan-build.log
  fail_build "tsan build failed"
fi

# Windows tier, under Wine with the project's own prefix and a private X server.
export TESMARIND_BUILD="$root/build/windows"
source scripts/wine-env.sh
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
  return 0
}
trap cleanup EXIT
if cmake --preset windows >build/logs/windows-configure.log 2>&1 &&
   cmake --build --preset windows -j "$jobs" >build/logs/windows-build.log 2>&1; then
  source scripts/xvfb.sh || fail_build "no X display for the Windows tests"
  scripts/wine-prefix.sh
  scripts/wine-warm.sh
  ctest --preset windows --output-on-failure >build/logs/windows-test.log 2>&1 || status=1
  grep -E '\*\*\*|Errors while running' build/logs/windows-test.log | head -40
  count_ctest build/logs/windows-test.log
else
  tail -n 40 build/logs/windows-configure.log build/logs/windows-build.log
  fail_build "windows build failed"
fi

# The release configuration, built and signed as a publisher does it
# (throwaway feed keys and signing authority, the stand-in bootstrapper as the
# carried file), built twice to prove it reproducible, its signature checked
# and a tampered copy refused: each check counts. The whole-program tier runs
# the signed file once through a fresh install.
scripts/release-check.sh >build/logs/release-check.log 2>&1
grep -E '^release-check: (fail|unsigned)' build/logs/release-check.log
line=$(grep -E '^release-check: [0-9]+ passed, [0-9]+ failed$' build/logs/release-check.log | tail -1)
if [ -z "$line" ]; then
  tail -n 20 build/logs/release-check.log
  fail_build "release check ended without results"
else
  passed=$((passed + $(awk '{print $2}' <<<"$line")))
  failed=$((failed + $(awk '{print $4}' <<<"$line")))
fi
# Without a signed exe the check above has already counted the failure.
if [ -f build/release-check/dist/TesmarindSetup.exe ]; then
  export TESMARIND_RELEASE_BUILD="$root/build/release-check"
fi

# Browser and whole-program tier (node's test runner), when the project has it.
if [ -x scripts/e2e.sh ]; then
  if scripts/e2e.sh >build/logs/e2e.log 2>&1; then :; else status=1; fi
  tail -30 build/logs/e2e.log | grep -E '^# ' | head -30
  # Every failed test by name, however deep, with the first lines of its reason.
  grep -n -A12 -E '^ *not ok ' build/logs/e2e.log | head -80
  p=$(grep -E '^# pass [0-9]+' build/logs/e2e.log | tail -1 | awk '{print $3}')
  f=$(grep -E '^# fail [0-9]+' build/logs/e2e.log | tail -1 | awk '{print $3}')
  if [ -z "$p" ]; then fail_build "no e2e results"; else passed=$((passed + p)); failed=$((failed + ${f:-0})); fi
fi

[ "$failed" -gt 0 ] && status=1
summary
exit "$status"
