#!/usr/bin/env bash
# Runs the crypto benchmarks in an optimised native build (build/bench) and
# prints the ratios:
#   - Ed25519: our verification time / libsodium's (goal: at most 2.0);
#   - SHA-512 on the same 256 MiB file: our throughput / `openssl dgst -sha512`'s
#     (goal: at least 0.9), and, when build/windows holds sha512_file.exe, the
#     same for CNG under Wine.
# Best of three runs for each file measurement. Not part of scripts/test.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
build=build/bench
mkdir -p build
# -Wno-restrict: GCC 12 at -O3 reports a false overlap inside std::string in url.cpp.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-Wno-restrict -DTESMARIND_TESTS=OFF \
  >build/bench.configure.log 2>&1
nice cmake --build "$build" --target bench_crypto sha512_file -j 2 >build/bench.build.log 2>&1 || { tail -30 build/bench.build.log; exit 1; }

bin=$(dirname "$(find "$build" -type f -name bench_crypto -perm -u+x | head -1)")
"$bin/bench_crypto" --benchmark_filter=Ed25519 --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=json >"$build/ed25519.json"
"$bin/bench_crypto" --benchmark_filter=Sha512 --benchmark_format=json >"$build/sha512.json"
python3 - "$build/ed25519.json" "$build/sha512.json" <<'PY'
import json, sys
ed = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
ours, peer = ed["Ed25519VerifyOurs_median"]["real_time"], ed["Ed25519VerifyLibsodium_median"]["real_time"]
print(f"Ed25519 verify: ours {ours/1000:.1f} us, libsodium {peer/1000:.1f} us, ratio {ours/peer:.2f} (goal <= 2.0)")
sha = {b["name"].split("/")[0]: b for b in json.load(open(sys.argv[2]))["benchmarks"]}
o, e = sha["Sha512Ours256MiB"]["bytes_per_second"], sha["Sha512OpenSslEvp256MiB"]["bytes_per_second"]
print(f"SHA-512 in memory: ours {o/2**20:.0f} MiB/s, OpenSSL EVP {e/2**20:.0f} MiB/s, ratio {o/e:.2f}")
PY

# The same 256 MiB file for every hasher.
file=$build/sha512-256MiB.bin
[ -f "$file" ] || head -c $((256 << 20)) /dev/urandom >"$file"
cat "$file" >/dev/null  # into the page cache
best() {  # best wall time of three runs of a command, in seconds
  local b=999 t
  for _ in 1 2 3; do
    t=$( { /usr/bin/time -f %e "$@" >/dev/null; } 2>&1 | tail -1)
    b=$(python3 -c "print(min($b, $t))")
  done
  echo "$b"
}
want=$(openssl dgst -sha512 -r "$file" | cut -d' ' -f1)
[ "$("$bin/sha512_file" "$file" | cut -d' ' -f1)" = "$want" ] || { echo "sha512_file disagrees with openssl"; exit 1; }
t_openssl=$(best openssl dgst -sha512 "$file")
t_ours=$(best "$bin/sha512_file" "$file")
python3 -c "print(f'SHA-512 256 MiB file: ours {$t_ours:.2f} s, openssl dgst {$t_openssl:.2f} s, throughput ratio {$t_openssl/$t_ours:.2f} (goal >= 0.9)')"

exe=build/windows/bench/crypto/sha512_file.exe
if [ -f "$exe" ]; then
  export TESMARIND_BUILD="$root/build/windows"
  source scripts/wine-env.sh
  got=$(scripts/wine-run.sh "$exe" "Z:$(realpath "$file" | tr / '\\')" | tr -d '\r')
  [ "${got%% *}" = "$want" ] || { echo "CNG under Wine disagrees with openssl: $got"; exit 1; }
  b=999
  for _ in 1 2 3; do
    t=$(scripts/wine-run.sh "$exe" "Z:$(realpath "$file" | tr / '\\')" | tr -d '\r' | cut -d' ' -f2)
    b=$(python3 -c "print(min($b, $t))")
  done
  python3 -c "print(f'SHA-512 256 MiB file, CNG under Wine: {$b:.2f} s (hashing only), openssl dgst {$t_openssl:.2f} s, throughput ratio {$t_openssl/$b:.2f}')"
fi
