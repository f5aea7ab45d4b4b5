#!/usr/bin/env bash
# Runs the prerequisite-window frame benchmark under Wine with a private Xvfb.
# Usage: bench/prereq_frame/run.sh [frames]   (after building the windows preset)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export TESMARIND_BUILD="$root/build/windows"
source "$root/scripts/wine-env.sh"
source "$root/scripts/xvfb.sh"
trap '[ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null; true' EXIT
"$root/scripts/wine-prefix.sh"
exe="$TESMARIND_BUILD/bench/prereq_frame/prereq_frame_bench.exe"
wine "$exe" "${1:-300}"
wine "$exe" "${1:-300}" --no-cache
