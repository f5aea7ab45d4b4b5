#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build/fuzz) and runs them at low
# priority. Every fuzz/<name>/ folder defines the target fuzz_<name>.
#   scripts/fuzz.sh [name ...]        FUZZ_SECONDS (default 60) per target
#   scripts/fuzz.sh TARGET SECONDS    one target for SECONDS
# Prints each target's executions; exits non-zero when a target finds a crash.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${FUZZ_SECONDS:-60}
cc=clang-16
cxx=clang++-16
# clang 14 cannot compile libstdc++ 12's std::expected; 16 can (see fuzz/*/CMakeLists.txt).
command -v "$cxx" >/dev/null || { echo "fuzz.sh: $cxx missing (scripts/bootstrap.sh installs it)" >&2; exit 1; }
cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=$cc -DCMAKE_CXX_COMPILER=$cxx \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESMARIND_FUZZ=ON -DTESMARIND_TESTS=OFF >build/fuzz-configure.log
names=("$@")
if [ $# -eq 2 ] && [[ "$2" =~ ^[0-9]+$ ]]; then
  names=("$1")
  seconds=$2
fi
if [ ${#names[@]} -eq 0 ]; then
  for d in fuzz/*/; do [ -f "$d/CMakeLists.txt" ] && names+=("$(basename "$d")"); done
fi
status=0
for name in "${names[@]}"; do
  nice -n 10 cmake --build build/fuzz -j 2 --target "fuzz_$name" >/dev/null
  corpus=build/fuzz/corpus/$name
  mkdir -p "$corpus" "build/fuzz/crashes/$name"
  seeds=()
  [ -d "fuzz/$name/seeds" ] && seeds=("fuzz/$name/seeds")
  log=build/fuzz/$name.log
  if nice -n 10 "build/fuzz/fuzz/$name/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 \
       -artifact_prefix="build/fuzz/crashes/$name/" "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    result=ok
  else
    result=CRASH
    status=1
  fi
  runs=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}')
  echo "fuzz_$name: $result, ${runs:-?} executions in ${seconds} s (log: $log)"
done
exit $status
