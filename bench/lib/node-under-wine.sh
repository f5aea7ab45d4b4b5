#!/usr/bin/env bash
# Runs a node benchmark of the whole program under Wine on a private X
# display, against the windows preset's build:
#   bench/lib/node-under-wine.sh SCRIPT.mjs [args...]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export TESMARIND_BUILD="${TESMARIND_BUILD:-$root/build/windows}" TESMARIND_ROOT="$root"
source "$root/scripts/xvfb.sh"
trap '[ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null; true' EXIT
node "$@"
