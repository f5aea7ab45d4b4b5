#!/usr/bin/env bash
# The runtime double's frames in the program's own window under Wine (after
# building the windows preset): frames per second and change -> pixels delay.
#   bench/window_frames/run.sh [changes per scale]   (default 40)
here=$(dirname "$0")
exec "$here/../lib/node-under-wine.sh" "$here/frames.mjs" "${1:-40}"
