# Sourced: starts a private Xvfb for programs that need a display (Wine GUI
# tests) unless one is already given, and exports DISPLAY. The caller kills
# $xvfb_pid when done. The wineserver must start after this (it keeps DISPLAY).
# The screen holds the prerequisite window at 175 % (1400 x 630): Wine shows
# nothing of a layered window wider than the screen.
# Returns non-zero, saying why, when no display can be had: a test run must not
# go on with a DISPLAY that names nothing.
xvfb_pid=""
if [ -n "${TESMARIND_DISPLAY:-}" ]; then
  export DISPLAY="$TESMARIND_DISPLAY"
else
  command -v Xvfb >/dev/null || { echo "xvfb.sh: Xvfb is not installed (scripts/bootstrap.sh installs it)" >&2; return 1; }
  unset DISPLAY
  for n in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1600x900x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    # Another run may have taken the same number between the check and the start.
    if [ -e "/tmp/.X11-unix/X$n" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
      export DISPLAY=":$n"
      break
    fi
    kill "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
  done
  [ -n "${DISPLAY:-}" ] || { echo "xvfb.sh: no X display could be started (displays :90 to :120 taken or Xvfb failing)" >&2; return 1; }
fi
