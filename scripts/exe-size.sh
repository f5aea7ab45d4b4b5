#!/usr/bin/env bash
# The size of TesmarindSetup.exe with the bootstrapper it carries, without it,
# and with a bootstrapper of another size (the real one's by default), and the
# DLLs it imports. The variants are linked from the windows preset's own
# objects with only the carried-file resource compiled again, in a scratch
# folder: the build itself is not touched.
#   scripts/exe-size.sh [bytes]      (after building the windows preset)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bdir="$root/build/windows"
exe="$bdir/TesmarindSetup.exe"
other=${1:-1841888}
[ -f "$exe" ] || { echo "exe-size: build the windows preset first" >&2; exit 1; }
scratch=$(mktemp -d "$root/build/exe-size-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

commands=$(ninja -C "$bdir" -t commands TesmarindSetup 2>/dev/null)
rc_line=$(grep -F 'carried.rc' <<<"$commands" | grep -v -F -- '-o TesmarindSetup.exe' | tail -1)
link_line=$(grep -F -- '-o TesmarindSetup.exe' <<<"$commands" | tail -1)
rc_obj=$(grep -oE '[^ ]*carried\.rc\.(obj|res)' <<<"$rc_line" | tail -1)
[ -n "$rc_line" ] && [ -n "$link_line" ] && [ -n "$rc_obj" ] || { echo "exe-size: cannot find the build's commands" >&2; exit 1; }

# Links the exe once more with `file` as the carried bootstrapper; prints its size.
variant() {
  local file=$1 name=$2 rc obj
  rc="$scratch/$name.rc"
  obj="$scratch/$name.rc.obj"
  sed "/RCDATA/s|\"[^\"]*\"|\"$file\"|" "$bdir/resources/carried.rc" >"$rc"
  local compile=${rc_line//"$bdir/resources/carried.rc"/$rc}
  compile=${compile//"$rc_obj"/$obj}
  local link=${link_line//"$rc_obj"/$obj}
  link=${link//"-o TesmarindSetup.exe"/-o $scratch/$name.exe}
  # Never write into the build: both commands must name only scratch outputs.
  if [[ $compile == *"$rc_obj"* || $link == *"-o TesmarindSetup.exe"* || $link != *"$obj"* ]]; then
    echo "exe-size: unexpected build commands" >&2; exit 1
  fi
  (cd "$bdir" && eval "$compile") >/dev/null
  (cd "$bdir" && eval "$link") >/dev/null
  stat -c %s "$scratch/$name.exe"
}

carried=$(sed -n 's/.*RCDATA "\(.*\)"/\1/p' "$bdir/resources/carried.rc")
: >"$scratch/empty.bin"
head -c "$other" /dev/urandom >"$scratch/other.bin"
printf 'TesmarindSetup.exe as built:             %10d bytes (carries %s, %d bytes)\n' \
  "$(stat -c %s "$exe")" "$(basename "$carried")" "$(stat -c %s "$carried")"
printf 'without a carried bootstrapper:          %10d bytes\n' "$(variant "$scratch/empty.bin" empty)"
printf 'with a %d-byte bootstrapper:        %10d bytes\n' "$other" "$(variant "$scratch/other.bin" other)"
echo "DLLs it imports (the delay-loaded ones are loaded only from the system folder):"
x86_64-w64-mingw32-objdump -p "$exe" | awk '
  /^The Import Tables/ { mode = "imported" }
  /^The Delay Import Tables|Delay Import/ { mode = "delay-loaded" }
  /DLL Name:/ { print "  " mode ": " $3 }' | sort -u
