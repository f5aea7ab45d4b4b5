#!/usr/bin/env bash
# Starts the prefix's Wine server (persistent) and its background services,
# detached from the caller's pipes: services that a program starts itself
# inherit its output, and whoever reads that output (CTest's test discovery, a
# test's pipe) waits for them until its time limit. Runs in the caller's Wine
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
