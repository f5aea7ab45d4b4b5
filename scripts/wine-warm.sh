#!/usr/bin/env bash
# Starts the prefix's Wine server (persistent) and its background services,
# detached from the caller's pipes: services that a program starts itself
# inherit its output, and whoever reads that output (CTest's test discovery, a
# test's pipe) waits for them until its time limit. Runs in the caller's Wine
# environment (scripts/wine-env.sh sourced, or WINEPREFIX set). A server that
# already runs for the prefix answers 2 at once and has its services already.
wineserver -p </dev/null >/dev/null 2>&1
[ $? -eq 2 ] && exit 0
wine cmd /c exit 0 </dev/null >/dev/null 2>&1
exit 0
