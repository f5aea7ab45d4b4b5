#!/usr/bin/env bash
# CTest fixture for the Windows tests: starts the test release host (with a
# release built from a throwaway installer) and trusts its CA inside the
# project's Wine prefix; "stop" ends exactly the process it started.
#   ctest-fixture.sh start <state dir>     ctest-fixture.sh stop <state dir>
# The state dir receives ports.json, log.jsonl, pid and the release folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
action=${1:?start or stop}
state=${2:?state dir}
mkdir -p "$state"
state=$(cd "$state" && pwd)
stop() {
  if [ -f "$state/pid" ]; then
    kill "$(cat "$state/pid")" 2>/dev/null || true
    rm -f "$state/pid"
  fi
  rm -f "$state/ports.json"
}
if [ "$action" = stop ]; then stop; exit 0; fi

stop
: "${TESMARIND_BUILD:=$(dirname "$state")}"
export TESMARIND_BUILD
rm -rf "$state/release" "$state/log.jsonl"
head -c 200000 /dev/urandom >"$state/installer.bin"
node "$here/make-release.mjs" --installer "$state/installer.bin" --dir "$state/release" --version 1.2.3 \
  --file-name "Tesmarind Launcher Setup 1.2.3.exe" >/dev/null
# setsid: the server outlives this script; its own lifetime bounds it.
setsid node "$here/main.mjs" --dir "$state/release" --port-file "$state/ports.json" \
  --log-file "$state/log.jsonl" --ca-dir "$TESMARIND_BUILD/release-host-ca" --lifetime 1800 \
  </dev/null >"$state/stdout.log" 2>"$state/stderr.log" &
echo $! >"$state/pid"
for _ in $(seq 300); do
  [ -f "$state/ports.json" ] && break
  sleep 0.1
done
if [ ! -f "$state/ports.json" ]; then
  cat "$state/stderr.log" >&2
  stop
  echo "release host did not start" >&2
  exit 1
fi
"$here/trust-ca.sh" "$TESMARIND_BUILD/release-host-ca/ca.der"
echo "release host: $(cat "$state/ports.json")"
