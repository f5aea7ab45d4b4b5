#!/usr/bin/env bash
# Start-up benchmark of the whole program under Wine (after building the windows preset):
#   bench/startup/run.sh [runs]     (default 5 runs per release host)
here=$(dirname "$0")
exec "$here/../lib/node-under-wine.sh" "$here/startup.mjs" "${1:-5}"
