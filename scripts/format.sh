#!/usr/bin/env bash
# Formats the project's own C++ with the one pinned clang-format (the
# bootstrap installs clang-format-16; another version may lay code out
# differently, so no other is used).
#   scripts/format.sh          rewrites every file that is not formatted
#   scripts/format.sh --check  lists those files and exits 1 if there are any
set -euo pipefail
cd "$(dirname "$0")/.."

tool=clang-format-16
command -v "$tool" >/dev/null || { echo "format: $tool is missing (scripts/bootstrap.sh installs it)" >&2; exit 2; }

# Tracked sources only: build output and third-party code are never touched.
mapfile -t files < <(git ls-files -- 'src/*' 'tests/*' 'tools/*' 'bench/*' 'fuzz/*' 'cmake/*' |
                     grep -E '\.(cpp|hpp|h|cc|c)$')

if [ "${1:-}" = --check ]; then
  bad=()
  for f in "${files[@]}"; do
    "$tool" --style=file "$f" | cmp -s - "$f" || bad+=("$f")
  done
  if ((${#bad[@]})); then
    printf 'format: not formatted: %s\n' "${bad[@]}" >&2
    echo "format: run scripts/format.sh to fix ${#bad[@]} file(s)" >&2
    exit 1
  fi
  echo "format: ${#files[@]} files formatted"
  exit 0
fi
"$tool" --style=file -i "${files[@]}"
