#!/usr/bin/env bash
# Creates the project's Wine prefix on demand (about 10 s, once; or a copy of
# the run's pristine prefix, see below): Windows 10
# mode, and real user folders instead of links into the Linux home, so that
# nothing a test does (shortcuts, downloads) lands outside the prefix.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine-env.sh"
stamp="$WINEPREFIX/.tesmarind-ready"
[ -f "$stamp" ] && exit 0
mkdir -p "$(dirname "$WINEPREFIX")"
exec 9>"$WINEPREFIX.lock"
flock 9
[ -f "$stamp" ] && exit 0
# A run that made a pristine prefix once (TESMARIND_PRISTINE_PREFIX) copies it:
# a copy takes a fraction of a wineboot. The prefix holds no absolute path of
# its own (its drive links are relative or "/"), so a copy works anywhere.
pristine=${TESMARIND_PRISTINE_PREFIX:-}
if [ -n "$pristine" ] && [ -f "$pristine/.tesmarind-ready" ] &&
   [ "$(cd "$pristine" && pwd -P)" != "$(mkdir -p "$WINEPREFIX" && cd "$WINEPREFIX" && pwd -P)" ]; then
  echo "wine-prefix: copying $pristine to $WINEPREFIX" >&2
  rm -rf "$WINEPREFIX.copy"
  cp -a "$pristine" "$WINEPREFIX.copy"
  rm -rf "$WINEPREFIX"
  mv "$WINEPREFIX.copy" "$WINEPREFIX"
  exit 0
fi
echo "wine-prefix: creating $WINEPREFIX" >&2
wineboot -i </dev/null >/dev/null 2>&1
wineserver -w
wine winecfg /v win10 </dev/null >/dev/null 2>&1
wineserver -w
for d in "$WINEPREFIX"/drive_c/users/*/; do
  for link in "$d"*; do
    if [ -L "$link" ]; then rm "$link" && mkdir "$link"; fi
  done
done
touch "$stamp"
