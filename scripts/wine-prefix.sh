#!/usr/bin/env bash
# Creates the project's Wine prefix on demand (about 10 s, once): Windows 10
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
