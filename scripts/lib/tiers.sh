# Sourced by scripts/test.sh and scripts/soak.sh (from the repo root): the
# tiers' counting, timing and Wine prefixes.

passed=0
failed=0
status=0
summary() { echo "$passed passed, $failed failed"; }
fail_build() { echo "test.sh: $1" >&2; failed=$((failed + 1)); status=1; }

now() { date +%s.%N; }
# "tier NAME: N s" since the start time given.
tier_line() { awk -v n="$1" -v a="$2" -v b="$3" 'BEGIN { printf "tier %s: %.0f s\n", n, b - a }'; }
tier_done() { tier_line "$1" "$2" "$(now)"; }

# windows_build LOG: configures and builds the Windows preset with $jobs jobs,
# its output in LOG; on failure shows LOG's end and returns non-zero.
windows_build() {
  { cmake --preset windows && cmake --build --preset windows -j "$jobs"; } >"$1" 2>&1 && return 0
  tail -n 40 "$1"
  return 1
}

# wine_cleanup: ends the prefix's Wine server and the run's X server, if any.
wine_cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
  return 0
}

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

# ctest_tier TIER PRESET CTEST_ARGS...: runs a preset's tests, counts them and
# adds their timings (CTest's JUnit file, each test's TIMEOUT as its limit) to
# build/logs/times.tsv; the logs are build/logs/TIER-test.{log,xml}.
# $logs (default build/logs) and $times (build/logs/times.tsv) can be changed.
ctest_tier() {
  local tier=$1 preset=$2 dir=${logs:-build/logs}
  shift 2
  ctest --preset "$preset" "$@" --output-on-failure --output-junit "$PWD/$dir/$tier-test.xml" \
    >"$dir/$tier-test.log" 2>&1 || status=1
  grep -E '\*\*\*|Errors while running' "$dir/$tier-test.log" | grep -v 'Not Run (Disabled)' | head -40
  count_ctest "$dir/$tier-test.log"
  if [ -f "$dir/$tier-test.xml" ]; then
    ctest --preset "$preset" --show-only=json-v1 >"$dir/$tier-tests.json" 2>/dev/null
    python3 scripts/lib/times.py ctest "$tier" "$dir/$tier-test.xml" "$dir/$tier-tests.json" >>"${times:-build/logs/times.tsv}"
  fi
}

# The browser and whole-program tier into the log given: counts node's TAP
# "# pass" and "# fail" and shows every failed test with its reason.
e2e_tier() {
  local log=$1 p f
  if scripts/e2e.sh >"$log" 2>&1; then :; else status=1; fi
  tail -30 "$log" | grep -E '^# ' | head -30
  grep -n -A12 -E '^ *not ok ' "$log" | head -80
  p=$(grep -E '^# pass [0-9]+' "$log" | tail -1 | awk '{print $3}')
  f=$(grep -E '^# fail [0-9]+' "$log" | tail -1 | awk '{print $3}')
  if [ -z "$p" ]; then fail_build "no e2e results"; else passed=$((passed + p)); failed=$((failed + ${f:-0})); fi
}

# One pristine Wine prefix per run ($TESMARIND_BUILD/pristine-prefix), made
# by wineboot once; every tier that needs a fresh prefix copies it
# (scripts/wine-prefix.sh does when TESMARIND_PRISTINE_PREFIX names it).
make_pristine_prefix() {
  local pristine="$TESMARIND_BUILD/pristine-prefix" t
  t=$(now)
  WINEPREFIX="$pristine" wineserver -k >/dev/null 2>&1
  rm -rf "$pristine"
  env -u TESMARIND_PRISTINE_PREFIX WINEPREFIX_OVERRIDE="$pristine" scripts/wine-prefix.sh \
    >>"${logs:-build/logs}/prefix.log" 2>&1 || return 1
  # The copies must not share a running server's half-written registry.
  WINEPREFIX="$pristine" wineserver -w >/dev/null 2>&1
  tier_done "pristine prefix (wineboot)" "$t" >>"${logs:-build/logs}/prefix.log"
  export TESMARIND_PRISTINE_PREFIX="$pristine"
}

# fresh_prefix PATH: ends that prefix's programs and replaces it by a copy.
fresh_prefix() {
  local t
  t=$(now)
  WINEPREFIX="$1" wineserver -k >/dev/null 2>&1
  WINEPREFIX="$1" wineserver -w >/dev/null 2>&1
  rm -rf "$1"
  WINEPREFIX_OVERRIDE="$1" scripts/wine-prefix.sh >>"${logs:-build/logs}/prefix.log" 2>&1 || return 1
  tier_done "prefix copy $(basename "$1")" "$t" >>"${logs:-build/logs}/prefix.log"
}

# The CPU-bound builds that need no Wine, at the lowest priority, in the
# background: the release check (two release builds, signed and compared; the
# whole-program tier needs its exe), then the ThreadSanitizer build. Each
# writes its "tier" line to build/logs/background.txt.
start_background_builds() {
  : >build/logs/background.txt
  rm -f build/logs/release-check.done build/logs/tsan-build.status
  (
    t=$(now)
    nice -n 19 scripts/release-check.sh >build/logs/release-check.log 2>&1
    tier_done release-check "$t" >>build/logs/background.txt
    touch build/logs/release-check.done
    t=$(now)
    if nice -n 19 cmake --preset native-tsan >build/logs/tsan-configure.log 2>&1 &&
       nice -n 19 cmake --build --preset native-tsan -j "$jobs" --target core_tests >build/logs/tsan-build.log 2>&1; then
      echo ok >build/logs/tsan-build.status
    else
      echo failed >build/logs/tsan-build.status
    fi
    tier_done "tsan build" "$t" >>build/logs/background.txt
  ) &
  background_pid=$!
}

# wait_background release-check|tsan
wait_background() {
  case $1 in
    release-check)
      while [ ! -f build/logs/release-check.done ] && kill -0 "$background_pid" 2>/dev/null; do sleep 1; done ;;
    tsan) wait "$background_pid" ;;
  esac
}

stop_background_builds() {
  if [ -n "${background_pid:-}" ] && kill -0 "$background_pid" 2>/dev/null; then
    pkill -TERM -P "$background_pid" 2>/dev/null
    kill "$background_pid" 2>/dev/null
  fi
  return 0
}

count_release_check() {
  local line
  grep -E '^release-check: (fail|unsigned)' build/logs/release-check.log
  line=$(grep -E '^release-check: [0-9]+ passed, [0-9]+ failed$' build/logs/release-check.log | tail -1)
  if [ -z "$line" ]; then
    tail -n 20 build/logs/release-check.log
    fail_build "release check ended without results"
  else
    passed=$((passed + $(awk '{print $2}' <<<"$line")))
    failed=$((failed + $(awk '{print $4}' <<<"$line")))
  fi
}

# The whole native test binary again under ThreadSanitizer: the engine's tests
# race commands, runs, cancels and the window close on real threads on purpose,
# and no test is left out by a hand-kept list. Only the test binary is built.
count_tsan() {
  local t rc
  if [ "$(cat build/logs/tsan-build.status 2>/dev/null)" != ok ]; then
    tail -n 40 build/logs/tsan-configure.log build/logs/tsan-build.log
    fail_build "tsan build failed"
    return
  fi
  t=$(now)
  TSAN_OPTIONS="halt_on_error=0 exitcode=66" build/native-tsan/core_tests >build/logs/tsan-test.log 2>&1
  rc=$?
  tier_done "tsan run" "$t"
  count_gtest build/logs/tsan-test.log "$rc"
}

print_background_tiers() { cat build/logs/background.txt 2>/dev/null; }

# The retries made by each helper of the test set-up, with their reasons.
print_retries() {
  local file=$1
  if [ ! -s "$file" ]; then
    echo "retries: 0"
    return
  fi
  echo "retries: $(wc -l <"$file")"
  awk -F'\t' '{ n[$1]++; r[$1 "\t" $2]++ }
    END {
      for (h in n) {
        printf "  %s: %d\n", h, n[h]
        for (k in r) { split(k, p, "\t"); if (p[1] == h) printf "    %d x %s\n", r[k], p[2] }
      }
    }' "$file"
}
