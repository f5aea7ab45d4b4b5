#!/usr/bin/env bash
# Starts the prefix's Wine server (persistent), its background services and
# its desktop, detached from the caller's pipes: services that a program
# starts itself inherit its output, and whoever reads that output (CTest's
# test discovery, a test's pipe) waits for them until its time limit. Runs in the caller's Wine
# environment (scripts/wine-env.sh sourced, or WINEPREFIX set). A server that
# already runs for the prefix answers 2 at once and has its services already.
# A fresh server's first command now and then answers nothing: the start
# counts once a command has answered.
wineserver -p </dev/null >/dev/null 2>&1
[ $? -eq 2 ] && exit 0
source "$(dirname "$0")/lib/wine-retry.sh"
said_ready() { [ "$2" -eq 0 ] && grep -q '^ready' "$1"; }
# The command's output goes to wine_retried's own files, never to the
# caller's pipes; what it says when every attempt failed is shown.
if ! said=$(wine_retried "start the Wine server of $WINEPREFIX" said_ready -- wine cmd /c echo ready 2>&1 >/dev/null); then
  printf '%s\n' "$said" >&2
  exit 1
fi

# The desktop, kept for the server's life (tests/fixtures/programs/
# desktop_keeper_win.cpp says why), where the build has the keeper: started
# in a session of its own with no pipe of the caller's, and waited for until
# its window is there (60 s at most).
keeper="${TESMARIND_BUILD:-}/desktop_keeper.exe"
probe="${TESMARIND_BUILD:-}/window_probe.exe"
[ -f "$keeper" ] && [ -f "$probe" ] || exit 0
setsid wine "$keeper" </dev/null >/dev/null 2>&1 &
# The probe answers into a file: a desktop it may start itself holds its output.
answer=$(mktemp)
trap 'rm -f "$answer"' EXIT
for _ in $(seq 120); do
  wine "$probe" TesmarindDesktopKeeper "desktop keeper" </dev/null >"$answer" 2>/dev/null
  grep -q '"found":true' "$answer" && exit 0
  sleep 0.5
done
echo "wine-warm: the desktop keeper of $WINEPREFIX did not come up" >&2
exit 1
