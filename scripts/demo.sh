#!/usr/bin/env bash
# The whole program, watched: installs the project's packages, builds the
# program (windows preset), starts the test release host with a demo release
# of the launcher fixture, and runs TesmarindSetup.exe under Wine in a fresh
# prefix of its own (build/demo/wineprefix) with the WebView2 runtime double,
# whose driver renders the program's web view in a headless Chromium and
# paints it into the program's own window. The window opens on your display
# when $DISPLAY is set, otherwise on a private Xvfb. It clicks through a fresh
# install with xdotool on that window, saves a screenshot of the whole window
# for each screen to build/demo/screens-<time>/ and reports what it saw, the
# installed registry record and the running launcher.
#   scripts/demo.sh             # clicked through, screenshots
#   scripts/demo.sh --by-hand   # the program stays up for you until you close its window
# Nothing outside the project's folders changes; everything it starts is
# stopped when it ends.
set -euo pipefail
mode=()
case "${1:-}" in
  --by-hand) mode=(--by-hand) ;;
  "") ;;
  *) echo "usage: scripts/demo.sh [--by-hand]" >&2; exit 2 ;;
esac
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/bootstrap.sh
mkdir -p build/logs build/demo
echo "demo: building (windows preset; log in build/logs/demo-build.log)"
if ! { cmake --preset windows && cmake --build --preset windows -j "$(nproc)" \
         --target TesmarindSetup fixture_launcher_setup; } >build/logs/demo-build.log 2>&1; then
  tail -n 30 build/logs/demo-build.log
  echo "demo: the build failed" >&2
  exit 1
fi

export TESMARIND_BUILD="$root/build/windows"
export TESMARIND_ROOT="$root"
prefix="$root/build/demo/wineprefix"
shots="$root/build/demo/screens-$(date +%Y%m%d-%H%M%S)"
xvfb_pid=""
stop_all() {
  # The demo prefix's Wine processes (the program, the launcher), then the X server if ours.
  (export WINEPREFIX_OVERRIDE="$prefix"; source scripts/wine-env.sh; wineserver -k >/dev/null 2>&1) || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  return 0
}
trap stop_all EXIT
trap 'exit 130' INT TERM
if [ -n "${DISPLAY:-}" ]; then
  echo "demo: the program's window opens on your display $DISPLAY"
elif ((${#mode[@]})); then
  echo "demo: --by-hand needs a display to use the window on (set DISPLAY)" >&2
  exit 2
else
  source scripts/xvfb.sh
  # Its desktop gets a colour, so that the screenshots show the window's see-through corners.
  export TESMARIND_DEMO_DESKTOP='#3a6ea5'
  echo "demo: no display: using a private Xvfb on $DISPLAY; watch the screenshots"
fi
node scripts/demo.mjs "${mode[@]}" "$shots" "$prefix"
