#!/usr/bin/env bash
# Produces the page's generated files in web/ (or the folder given): the font
# converted from the pinned npm package and the splash artwork drawn by our own
# script. Skips a file that is newer than everything it is made from.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
web=${1:-$root/web}
py=/usr/bin/python3   # Debian's python carries fonttools, brotli and PIL
fonts=$root/node_modules/@fontsource/poppins/files

stale() { # target, sources...
  local target=$1; shift
  [ -f "$target" ] || return 0
  for s in "$@"; do [ "$s" -nt "$target" ] && return 0; done
  return 1
}

if [ ! -d "$fonts" ]; then
  echo "make_page_assets: $fonts missing (run scripts/bootstrap.sh)" >&2
  exit 1
fi
if stale "$web/fonts/Poppins-Medium.ttf" "$here/make_font.py" "$fonts/poppins-latin-500-normal.woff2"; then
  "$py" "$here/make_font.py" "$fonts" "$web/fonts/Poppins-Medium.ttf"
fi
if stale "$web/images/splash.png" "$here/make_splash.py"; then
  "$py" "$here/make_splash.py" "$web/images/splash.png"
fi
