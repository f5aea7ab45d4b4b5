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
if [ "${2:-}" = "--gtest_list_tests" ]; then
  # The whole tier hangs on this list, and listing is harmless to repeat: a
  # Wine start that fails or prints nothing once is tried again before CTest
  # gives up on every test.
  for attempt in 1 2 3; do
    if list=$(wine "$@") && [ -n "$list" ]; then
      printf '%s\n' "$list"
      exit 0
    fi
    echo "wine-run: listing the tests of $1 gave nothing (attempt $attempt)" >&2
    sleep 2
  done
  exit 1
fi
exec wine "$@"
