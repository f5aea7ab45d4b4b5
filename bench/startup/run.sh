#!/usr/bin/env bash
# Start-up benchmark of the whole program under Wine (after building the windows preset):
#   bench/startup/run.sh [runs]     (default 5 runs per release host)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export TESMARIND_BUILD="$root/build/windows" TESMARIND_ROOT="$root"
source "$root/scripts/xvfb.sh"
trap '[ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null; true' EXIT
node "$root/bench/startup/startup.mjs" "${1:-5}"
