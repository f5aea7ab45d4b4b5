#!/usr/bin/env bash
# CTest's cross-compiling emulator: runs a Windows test program under Wine in
# the project's prefix, after making sure the prefix's server and services run
# detached from CTest's pipes (a check of a few milliseconds when they do).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exe_dir=$(cd "$(dirname "$1")" && pwd)
export TESMARIND_BUILD="${TESMARIND_BUILD:-$(dirname "$exe_dir")}"
[ -d "$TESMARIND_BUILD/wineprefix" ] || TESMARIND_BUILD="$exe_dir"
source "$here/wine-env.sh"
"$here/wine-prefix.sh" >/dev/null
"$here/wine-warm.sh"
exec wine "$@"
