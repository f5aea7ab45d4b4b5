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
  # Wine start that fails or prints nothing once is tried again (and counted)
  # before CTest gives up on every test.
  source "$here/lib/wine-retry.sh"
  wine_retried "list the tests of $(basename "$1")" wine_answered -- wine "$@"
  exit
fi
# A test program that ends in failure is named with its exit code and time,
# so that one which Wine ended before it could print anything still says how.
started=$(date +%s%N)
rc=0
wine "$@" || rc=$?
[ "$rc" -eq 0 ] ||
  echo "wine-run: $(basename "$1") exited with $rc after $((($(date +%s%N) - started) / 1000000)) ms" >&2
exit "$rc"
