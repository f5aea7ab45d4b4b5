# Sourced: starts a private Xvfb for programs that need a display (Wine GUI
# tests) unless one is already given, and exports DISPLAY. The caller kills
# $xvfb_pid when done. The wineserver must start after this (it keeps DISPLAY).
# The screen holds the prerequisite window at 175 % (1400 x 630): Wine shows
# nothing of a layered window wider than the screen.
if [ -z "${TESMARIND_DISPLAY:-}" ]; then
  for n in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1600x900x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    export DISPLAY=":$n"
    break
  done
else
  export DISPLAY="$TESMARIND_DISPLAY"
fi
