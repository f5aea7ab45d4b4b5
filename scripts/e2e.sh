#!/usr/bin/env bash
# The browser and whole-program tier: node's test runner over tests/e2e/**/*.test.mjs,
# TAP output (test.sh reads its "# pass" and "# fail" lines), and each test's
# seconds and declared limit in $TESMARIND_E2E_TIMES (build/logs/e2e-times.tsv)
# for the run's timing table.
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
mkdir -p build/artifacts build/logs
export TESMARIND_E2E_TIMES=${TESMARIND_E2E_TIMES:-$root/build/logs/e2e-times.tsv}
# --test-force-exit is a backstop only: a file whose tests are done but whose
# event loop is still held (a timer, a socket) would otherwise wait; what holds
# a file is a leak to mend in the file (see tests/e2e/README.md).
exec node --test --test-concurrency=1 --test-force-exit \
  --test-reporter=tap --test-reporter-destination=stdout \
  --test-reporter="$root/scripts/lib/times-reporter.mjs" --test-reporter-destination=/dev/null \
  "${files[@]}"
