#!/usr/bin/env bash
# Under Wine: a download from the loopback release host through the real
# WinHTTP client (download_wine_bench.exe, the product's download code),
# against `curl | openssl dgst -sha512` from the same server through the same
# CONNECT proxy, in the same run. Best of three rounds each; prints the
# throughput ratio and the largest working set above idle seen in any round
# (goal: at most 8 MiB). Not part of scripts/test.sh (a small smoke run is).
#   bench/download/wine_download_bench.sh [MiB, default 300]
# Needs the windows preset built (target download_wine_bench).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
mib=${1:-300}
export TESMARIND_BUILD="${TESMARIND_BUILD:-$root/build/windows}"
source "$root/scripts/wine-env.sh"
exe="$TESMARIND_BUILD/bench/download/download_wine_bench.exe"
[ -f "$exe" ] || { echo "build the windows preset first (target download_wine_bench)" >&2; exit 1; }
tools="$root/tools/release-host"
name="Tesmarind Launcher Setup 9.9.9.exe"
host_pid=""
work=""
finish() {
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null
  [ -n "$work" ] && rm -rf "$work"
  return 0
}
trap finish EXIT
work=$(mktemp -d "$TESMARIND_BUILD/bench-download.XXXXXX")
mkdir "$work/downloads"

head -c $((mib << 20)) /dev/urandom >"$work/installer.bin"
size=$(stat -c %s "$work/installer.bin")
hex=$(openssl dgst -sha512 -r "$work/installer.bin" | cut -d' ' -f1)
node "$tools/make-release.mjs" --installer "$work/installer.bin" --dir "$work/release" --version 9.9.9 \
  --file-name "$name" >/dev/null
rm "$work/installer.bin"

setsid node "$tools/main.mjs" --dir "$work/release" --port-file "$work/ports.json" \
  --ca-dir "$TESMARIND_BUILD/release-host-ca" --lifetime 900 </dev/null >"$work/host.log" 2>&1 &
host_pid=$!
for _ in $(seq 300); do [ -f "$work/ports.json" ] && break; sleep 0.1; done
[ -f "$work/ports.json" ] || { cat "$work/host.log" >&2; echo "the release host did not start" >&2; exit 1; }
field() { node -e 'console.log(JSON.parse(require("fs").readFileSync(process.argv[1]))[process.argv[2]])' \
  "$work/ports.json" "$1"; }
proxy="http://127.0.0.1:$(field connect)"
ca=$(field caPem)
"$tools/trust-ca.sh" "$TESMARIND_BUILD/release-host-ca/ca.der"
"$root/scripts/wine-prefix.sh" >/dev/null
"$root/scripts/wine-warm.sh"

encoded=$(node -e 'console.log(encodeURIComponent(process.argv[1]))' "$name")
url="https://releases.tesmarind.test/tesmarind/launcher/releases/download/v9.9.9/$encoded"
# Wine programs write to files, never to a pipe (ours or CTest's): when one of
# them is the program that starts the prefix's services (a server without them
# yet), the services keep its stderr, and a pipe they hold open keeps its
# reader waiting for as long as the server lives.
winepath -w "$work/downloads" </dev/null >"$work/winepath.txt" 2>"$work/err.txt" ||
  { cat "$work/err.txt" >&2; echo "winepath failed" >&2; exit 1; }
downloads=$(cat "$work/winepath.txt")
# Every round is bounded: a stalled transfer ends the run with a message long
# before CTest's own limit.
limit=$((45 + mib))
best_ours=999999; best_peer=999999; best_transport=999999; above=0
min() { python3 -c "print(min($1, $2))"; }
for round in 1 2 3; do
  # A failed round says how it ended and what the host saw, so that a rare
  # failure can be told apart from a slow one.
  HTTPS_PROXY="$proxy" timeout -k 5 "$limit" wine "$exe" "$size" "$hex" 9.9.9 "$name" "$downloads" \
    </dev/null >"$work/out.txt" 2>"$work/err.txt" ||
    { rc=$?; how="ended with $rc"; [ "$rc" = 124 ] && how="did not finish within $limit s"
      echo "round $round: download_wine_bench.exe $how: $(cat "$work/out.txt" "$work/err.txt")" >&2
      tail -n 20 "$work/host.log" >&2; exit 1; }
  out=$(tr -d '\r' <"$work/out.txt")
  ours=$(awk '/^seconds/ {print $2}' <<<"$out")
  a=$(awk '/^above_idle_mib/ {print $2}' <<<"$out")
  idle=$(awk '/^idle_mib/ {print $2}' <<<"$out")
  chunks=$(awk '/^reports/ {print $2}' <<<"$out")
  transport=$(awk '/^transport_seconds/ {print $2}' <<<"$out")
  # A Wine program whose server went away can end with 0 and no output.
  [ -n "$ours" ] && [ -n "$a" ] && [ -n "$transport" ] ||
    { echo "round $round: download_wine_bench.exe gave no result: $out $(cat "$work/err.txt")" >&2; exit 1; }
  start=$(date +%s.%N)
  digest=$(curl -sfL --max-time "$limit" --proxy "$proxy" --cacert "$ca" "$url" | openssl dgst -sha512 -r | cut -d' ' -f1)
  peer=$(python3 -c "print($(date +%s.%N) - $start)")
  [ "$digest" = "$hex" ] || { echo "curl got other bytes" >&2; exit 1; }
  printf 'round %s: WinHTTP download %.2f s (transfer alone %.2f s, %s reports), curl | openssl %.2f s,' \
    "$round" "$ours" "$transport" "$chunks" "$peer"
  printf ' working set above idle %s MiB (idle %s MiB)\n' "$a" "$idle"
  best_ours=$(min "$best_ours" "$ours"); best_peer=$(min "$best_peer" "$peer")
  best_transport=$(min "$best_transport" "$transport")
  above=$(python3 -c "print(max($above, $a))")
done
python3 - "$mib" "$best_ours" "$best_peer" "$best_transport" "$above" <<'PY'
import sys
mib, ours, peer, transport, above = (float(v) for v in sys.argv[1:])
print(f"{mib:.0f} MiB under Wine: WinHTTP download {mib/ours:.0f} MiB/s (WinHTTP transfer alone {mib/transport:.0f} MiB/s), "
      f"curl | openssl dgst -sha512 {mib/peer:.0f} MiB/s")
print(f"ratio (WinHTTP download / curl | openssl): {peer/ours:.2f}")
print(f"peak working set above idle during the download: {above:.1f} MiB (goal <= 8 MiB)")
PY
