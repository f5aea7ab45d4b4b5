#!/usr/bin/env bash
# Runs the Windows and whole-program tiers N times on one build, to find the
# tests that fail by chance before a change to the test set-up lands.
#   scripts/soak.sh N [--cores 2]
# Builds once as scripts/test.sh does (the Windows build and the signed release
# exe of the release check). Each round then starts from a fresh test CA
# (build/windows/release-host-ca, made anew by the release host) and fresh Wine
# prefixes (a pristine prefix made anew and copied for CTest and for the
# whole-program tests). --cores 2 pins the whole soak to cores 0 and 1, as on
# a two-core machine. Logs per round: build/logs/soak/round-N/. At the end a
# table: rounds, failures (test, round, first line of the error) and the
# min/median/max seconds of each test; the exit code is non-zero on a failure.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

usage() { echo "usage: scripts/soak.sh N [--cores 2]" >&2; exit 2; }
rounds=${1:-}
[[ "$rounds" =~ ^[1-9][0-9]*$ ]] || usage
shift
cores=""
while [ $# -gt 0 ]; do
  case $1 in
    --cores) cores=${2:-}; [[ "$cores" =~ ^[1-9][0-9]*$ ]] || usage; shift 2 ;;
    *) usage ;;
  esac
done
if [ -n "$cores" ] && [ -z "${TESMARIND_SOAK_PINNED:-}" ]; then
  export TESMARIND_SOAK_PINNED=1
  exec taskset -c "0-$((cores - 1))" "$0" "$rounds"
fi

source scripts/lib/tiers.sh
soak=build/logs/soak
rm -rf "$soak"
mkdir -p "$soak"
jobs=$(nproc)

# The one build.
t=$(now)
scripts/bootstrap.sh >"$soak/bootstrap.log" 2>&1 || { echo "soak: bootstrap failed ($soak/bootstrap.log)" >&2; exit 1; }
export TESMARIND_BUILD="$root/build/windows"
source scripts/wine-env.sh
if ! windows_build "$soak/windows-build.log"; then
  echo "soak: windows build failed" >&2
  exit 1
fi
tier_done "windows build" "$t"
t=$(now)
scripts/release-check.sh >"$soak/release-check.log" 2>&1
if [ -f build/release-check/dist/TesmarindSetup.exe ]; then
  export TESMARIND_RELEASE_BUILD="$root/build/release-check"
else
  echo "soak: the release check made no signed exe ($soak/release-check.log); its test fails each round" >&2
fi
tier_done release-check "$t"

trap wine_cleanup EXIT
source scripts/xvfb.sh || { echo "soak: no X display" >&2; exit 1; }

for ((round = 1; round <= rounds; round++)); do
  logs="$soak/round-$round"
  times="$logs/times.tsv"
  mkdir -p "$logs"
  : >"$times"
  export TESMARIND_RETRY_LOG="$root/$logs/retries.tsv"
  : >"$TESMARIND_RETRY_LOG"
  round_start=$(now)
  echo "round $round of $rounds"

  # A fresh CA: the release host makes one when its folder is gone.
  rm -rf "$TESMARIND_BUILD/release-host-ca"
  wineserver -k >/dev/null 2>&1
  wineserver -w >/dev/null 2>&1
  t=$(now)
  if make_pristine_prefix && fresh_prefix "$TESMARIND_BUILD/wineprefix" &&
     fresh_prefix "$TESMARIND_BUILD/wineprefix-system-dpi" && scripts/wine-warm.sh; then
    tier_done "prefix" "$t"
    t=$(now)
    ctest_tier windows windows -j "${TESMARIND_WINDOWS_JOBS:-4}"
    tier_done "windows ctest" "$t"
    [ -f "$logs/windows-test.xml" ] && python3 scripts/lib/times.py ctest-failures "$logs/windows-test.xml" >>"$logs/failures.tsv"
    wineserver -k >/dev/null 2>&1
    t=$(now)
    for p in e2e-prefix e2e-double-prefix; do fresh_prefix "$TESMARIND_BUILD/$p"; done
    export TESMARIND_E2E_TIMES="$root/$logs/e2e-times.tsv"
    : >"$TESMARIND_E2E_TIMES"
    e2e_tier "$logs/e2e.log" >/dev/null
    cat "$TESMARIND_E2E_TIMES" >>"$times"
    python3 scripts/lib/times.py tap-failures "$logs/e2e.log" >>"$logs/failures.tsv"
    tier_done e2e "$t"
  else
    printf 'prefix\t%s\n' "no Wine prefix could be made (see $logs/prefix.log)" >>"$logs/failures.tsv"
  fi
  print_retries "$TESMARIND_RETRY_LOG" | head -1
  tier_done "round $round" "$round_start"
done

echo
python3 scripts/lib/times.py soak "$soak" | tee "$soak/table.txt"
cat "$soak"/round-*/retries.tsv >"$soak/retries.tsv" 2>/dev/null
print_retries "$soak/retries.tsv"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
