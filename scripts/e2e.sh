#!/usr/bin/env bash
# The browser and whole-program tier: node's test runner over tests/e2e/**/*.test.mjs,
# TAP output (test.sh reads its "# pass" and "# fail" lines).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mapfile -t files < <(find tests/e2e -name '*.test.mjs' 2>/dev/null | sort)
if [ ${#files[@]} -eq 0 ]; then
  echo "# pass 0"; echo "# fail 0"; exit 0
fi
export TESMARIND_ROOT="$root"
# The page's font and artwork are generated, not committed.
tools/page_assets/make_page_assets.sh || { echo "# pass 0"; echo "# fail 1"; exit 1; }
mkdir -p build/artifacts
exec node --test --test-concurrency=1 --test-reporter=tap "${files[@]}"
