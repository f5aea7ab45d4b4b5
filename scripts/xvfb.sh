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
  # A display is taken while the process its lock names lives. A server that
  # was killed (SIGKILL, a session's hard end) leaves its lock and socket
  # behind; Xvfb takes such a stale pair over itself, so skipping every lock
  # would lose a number for good with each killed run until none was left.
  # A socket without a lock is left alone: a server makes its lock first.
  # The pid an X server wrote into the lock of display N (empty if none).
  lock_pid() { { tr -dc "0-9" <"/tmp/.X$1-lock"; } 2>/dev/null; }
  display_taken() {
    local pid
    if [ -e "/tmp/.X$1-lock" ]; then
      pid=$(lock_pid "$1")
      [ -z "$pid" ] || [ -d "/proc/$pid" ]
    else
      [ -e "/tmp/.X11-unix/X$1" ]
    fi
  }
  for n in $(seq 90 120); do
    display_taken "$n" && continue
    Xvfb ":$n" -screen 0 1600x900x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    # Ready once the lock names this Xvfb and the display answers: a stale
    # socket is there before the server has replaced it, and another run may
    # have taken the same number between the check and the start (this Xvfb
    # then exits).
    xvfb_ready=""
    for _ in $(seq 50); do
      kill -0 "$xvfb_pid" 2>/dev/null || break
      if [ "$(lock_pid "$n")" = "$xvfb_pid" ] &&
         DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1; then
        xvfb_ready=1
        break
      fi
      sleep 0.1
    done
    if [ -n "$xvfb_ready" ]; then
      export DISPLAY=":$n"
      break
    fi
    kill "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
  done
  [ -n "${DISPLAY:-}" ] || { echo "xvfb.sh: no X display could be started (displays :90 to :120 taken or Xvfb failing)" >&2; return 1; }
fi
