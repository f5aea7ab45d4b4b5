#!/usr/bin/env bash
# Start-up benchmark of the whole program under Wine, beside a bare window in
# the same run (see startup.mjs). Builds the traced build it needs first (the
# windows-trace preset: the program, the bare window, the launcher fixture).
#   bench/startup/run.sh [runs] [other traced build folder...]   (default 5 runs)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
mkdir -p "$root/build/logs"
log="$root/build/logs/startup-bench-build.log"
{
  cmake --preset windows-trace
  cmake --build --preset windows-trace -j8 --target TesmarindSetup bare_window fixture_launcher_setup
} >"$log" 2>&1 || { echo "building the windows-trace preset failed; see $log" >&2; exit 1; }
export TESMARIND_BUILD="$root/build/windows-trace"
exec "$here/../lib/node-under-wine.sh" "$here/startup.mjs" "${1:-5}" "${@:2}"
