#!/usr/bin/env bash
# The size of TesmarindSetup.exe with the bootstrapper it carries, without it,
# and with a bootstrapper of another size (the real one's by default), and the
# DLLs it imports. The variants are linked again from the build's own objects
# with only the carried-file resource compiled again, in a scratch folder: the
# build itself is not touched.
#   scripts/exe-size.sh [bytes]              (after building the windows preset)
#   scripts/exe-size.sh --release [DIR]      (after scripts/release.sh or release-check.sh;
#                                             DIR defaults to build/release-check)
# With --release it also prints where the bytes come from, from the linker's
# map of the release link: the output sections, then the archives and objects
# and the biggest functions and data (input sections; the link-time-optimised
# code of our own libraries shows as "LTO: our code"). The variant with another
# bootstrapper is left out there: every link repeats the whole-program step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bdir="$root/build/windows"
release=0
if [ "${1:-}" = --release ]; then
  release=1
  bdir=$(cd "${2:-$root/build/release-check}" && pwd)
  shift $(($# >= 2 ? 2 : 1))
fi
exe="$bdir/TesmarindSetup.exe"
other=${1:-1841888}
[ -f "$exe" ] || { echo "exe-size: no $exe (build it first)" >&2; exit 1; }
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
  link=${link//"-Map=TesmarindSetup.map"/-Map=$scratch/$name.map}
  # Never write into the build: both commands must name only scratch outputs.
  if [[ $compile == *"$rc_obj"* || $link == *"-o TesmarindSetup.exe"* || $link != *"$obj"* ||
        $link == *"implib,libTesmarindSetup"* || $link == *"-Map=TesmarindSetup"* ]]; then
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
((release)) || echo "with a $other-byte bootstrapper: $(variant "$scratch/other.bin" other)"
imported=$(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ { print $3 }' | sort -fu)
echo "imported directly: $(echo $imported)"
# objdump does not list delay-load descriptors; their DLL names are the other
# DLL names in the image.
echo "delay-loaded (from the system folder only): $(strings -a "$exe" | grep -iE '^[a-z0-9_]+\.dll$' |
  sort -fu | grep -ivxF -f <(echo "$imported") | tr '\n' ' ')"

((release)) || exit 0
map="$bdir/TesmarindSetup.map"
[ -f "$map" ] || { echo "exe-size: no linker map at $map" >&2; exit 1; }
# Input sections of the image's file-backed output sections, as "size<TAB>file<TAB>section".
# ld writes a long section name on a line of its own, its address, size and file on the next.
awk '
  /^Linker script and memory map/ { on = 1; next }
  !on { next }
  /^\.[^ ]/ { out = $1; pending = ""; next }
  function hex(t,   i, v) {
    v = 0
    for (i = 3; i <= length(t); i++) v = v * 16 + index("0123456789abcdef", substr(t, i, 1)) - 1
    return v
  }
  function keep(name, size, file) {
    if (out ~ /^\.(bss|debug)/ || out == "" || size == 0) return
    printf "%d\t%s\t%s\t%s\n", size, file, name, out
  }
  /^ \.[^ ]+$/ { pending = $1; next }
  /^ \.[^ ]+ +0x[0-9a-f]+ +0x[0-9a-f]+ / { keep($1, hex($3), $4); pending = ""; next }
  pending != "" && NF == 3 && $1 ~ /^0x/ && $2 ~ /^0x/ { keep(pending, hex($2), $3); pending = ""; next }
  { pending = "" }
' "$map" >"$scratch/input.tsv"
# "archive(member)" counts for its archive; the link-time-optimised partitions are our code.
# Fields: size, archive or object, member (or -), input section, output section.
awk -F'\t' -v OFS='\t' '{
  file = $2; member = "-"
  if (file ~ /ltrans/) file = "LTO: our code"
  else if (match(file, /\(.*\)$/)) { member = substr(file, RSTART + 1, RLENGTH - 2); file = substr(file, 1, RSTART - 1) }
  sub(/.*\//, "", file)
  print $1, file, member, $3, $4
}' "$scratch/input.tsv" >"$scratch/by.tsv"
echo
echo "output sections (bytes):"
awk -F'\t' '{ s[$5] += $1 } END { for (k in s) printf "%10d  %s\n", s[k], k }' "$scratch/by.tsv" | sort -rn
echo "by archive or object (bytes):"
awk -F'\t' '{ s[$2] += $1 } END { for (k in s) printf "%10d  %s\n", s[k], k }' "$scratch/by.tsv" | sort -rn | head -n 15
echo "by archive member (bytes):"
awk -F'\t' '$3 != "-" { s[$2 "(" $3 ")"] += $1 } END { for (k in s) printf "%10d  %s\n", s[k], k }' "$scratch/by.tsv" |
  sort -rn | head -n 25
echo "biggest functions and data (bytes, input section):"
sort -t$'\t' -k1,1rn "$scratch/by.tsv" | head -n 30 |
  awk -F'\t' '{ n = $4; sub(/^\.[a-z]+[$.]/, "", n); printf "%10d  %s  %s  [%s]\n", $1, $5, n, $2 }' |
  x86_64-w64-mingw32-c++filt
