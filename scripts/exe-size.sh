#!/usr/bin/env bash
# The size of TesmarindSetup.exe with the bootstrapper it carries, without it,
# and with a bootstrapper of another size (the real one's by default), and the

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
  link=${link//"--out-implib,libTesmarindSetup.dll.a"/--out-implib,$scratch/$name.dll.a}
  # Never write into the build: both commands must name only scratch outputs.
  if [[ $compile == *"$rc_obj"* || $link == *"-o TesmarindSetup.exe"* || $link != *"$obj"* ||
        $link == *"implib,libTesmarindSetup"* ]]; then
    echo "exe-size: unexpected build commands" >&2; exit 1
  fi
  (cd "$bdir" && eval "$compile") >/dev/null
  (cd "$bdir" && eval "$link") >/dev/null
  sizes "$scratch/$name.exe"
}

# "<size> bytes (<size without debug information> stripped)"
sizes() {
  x86_64-w64-mingw32-strip -o "$scratch/stripped.exe" "$1"
  echo "$(stat -c %s "$1") bytes ($(stat -c %s "$scratch/stripped.exe") stripped)"
}

carried=$(sed -n 's/.*RCDATA "\(.*\)"/\1/p' "$bdir/resources/carried.rc")
# One byte: ld cannot merge an empty resource.
printf x >"$scratch/empty.bin"
head -c "$other" /dev/urandom >"$scratch/other.bin"
echo "as built, carrying $(basename "$carried") ($(stat -c %s "$carried") bytes): $(sizes "$exe")"
echo "without a carried bootstrapper (1 byte): $(variant "$scratch/empty.bin" empty)"
echo "with a $other-byte bootstrapper: $(variant "$scratch/other.bin" other)"
imported=$(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ { print $3 }' | sort -fu)
echo "imported directly: $(echo $imported)"
# objdump does not list delay-load descriptors; their DLL names are the other
# DLL names in the image.
echo "delay-loaded (from the system folder only): $(strings -a "$exe" | grep -iE '^[a-z0-9_]+\.dll$' |
  sort -fu | grep -ivxF -f <(echo "$imported") | tr '\n' ' ')"
