#!/usr/bin/env bash
# The runtime double's frames in the program's own window under Wine (after
# building the windows preset): frames per second and change -> pixels delay.
#   bench/window_frames/run.sh [changes per scale]   (default 40)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export TESMARIND_BUILD="$root/build/windows" TESMARIND_ROOT="$root"
source "$root/scripts/xvfb.sh"
trap '[ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null; true' EXIT
node "$root/bench/window_frames/frames.mjs" "${1:-40}"
