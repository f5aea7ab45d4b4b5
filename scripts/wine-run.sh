#!/usr/bin/env bash
# CTest's cross-compiling emulator: runs a Windows test program under Wine in
# the project's prefix. Wine's background services must not inherit CTest's
# pipes (discovery would hang until its time limit), so they are started once,
# detached, before the real program runs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exe_dir=$(cd "$(dirname "$1")" && pwd)
export TESMARIND_BUILD="${TESMARIND_BUILD:-$(dirname "$exe_dir")}"
[ -d "$TESMARIND_BUILD/wineprefix" ] || TESMARIND_BUILD="$exe_dir"
source "$here/wine-env.sh"
"$here/wine-prefix.sh" >/dev/null
if [ -z "${TESMARIND_WINE_WARM:-}" ]; then
  wineserver -p </dev/null >/dev/null 2>&1 || true
  wine cmd /c exit 0 </dev/null >/dev/null 2>&1 || true
fi
exec wine "$@"
