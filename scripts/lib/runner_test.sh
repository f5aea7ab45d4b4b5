#!/usr/bin/env bash
# The test runner's own helpers, natively (no Wine): the retried set-up
# command and its log lines, the timing table from CTest's JUnit file and from
# node's reporter, and the failure lines the soak table shows.
set -uo pipefail
lib=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TESMARIND_RETRY_LOG="$work/retries.tsv"
export TESMARIND_WINE_PAUSE=0
failures=0
check() {
  if eval "$2"; then echo "ok - $1"; else echo "not ok - $1"; failures=$((failures + 1)); fi
}
source "$lib/wine-retry.sh"

# A command that fails once, answers nothing once, then answers.
flaky() {
  local n
  n=$(($(cat "$work/count" 2>/dev/null || echo 0) + 1))
  echo "$n" >"$work/count"
  case $n in
    1) echo "first"; return 3 ;;
    2) return 0 ;;
    *) echo "the answer" ;;
  esac
}
: >"$TESMARIND_RETRY_LOG"
out=$(wine_retried "ask flaky" wine_answered -- flaky 2>"$work/err")
rc=$?
check "a refused answer is retried until one is accepted" '[ $rc -eq 0 ] && [ "$out" = "the answer" ]'
check "each retry is one log line of three fields" \
  '[ "$(awk -F"\t" "NF == 3" "$TESMARIND_RETRY_LOG" | wc -l)" -eq 2 ] && [ "$(wc -l <"$TESMARIND_RETRY_LOG")" -eq 2 ]'
check "the log says why each attempt was refused" \
  'cut -f1,2 "$TESMARIND_RETRY_LOG" | tr "\t" " " | paste -sd "|" | grep -qx "wine_retried exit 3|wine_retried empty answer"'

never() { echo "attempt answer"; return 1; }
: >"$TESMARIND_RETRY_LOG"
TESMARIND_WINE_TRIES=3 wine_retried "ask never" wine_exit_ok -- never >"$work/out" 2>"$work/err"
rc=$?
check "a command refused every time fails" '[ $rc -ne 0 ] && [ ! -s "$work/out" ]'
check "the failure shows every attempt's answer" '[ "$(grep -c "attempt answer" "$work/err")" -eq 3 ]'
check "the last attempt is no retry" '[ "$(wc -l <"$TESMARIND_RETRY_LOG")" -eq 2 ]'

# Writers in parallel, with tabs and line breaks in their fields.
: >"$TESMARIND_RETRY_LOG"
long=$(printf 'x%.0s' $(seq 250))
for i in $(seq 40); do retry_log "helper$i" $'exit\t1' $'line one\nline two '"$long" & done
wait
check "parallel lines neither interleave nor break" \
  '[ "$(wc -l <"$TESMARIND_RETRY_LOG")" -eq 40 ] && [ "$(awk -F"\t" "NF == 3 && \$1 ~ /^helper[0-9]+$/" "$TESMARIND_RETRY_LOG" | wc -l)" -eq 40 ]'

# CTest's JUnit file and each test's TIMEOUT make the table's lines.
cat >"$work/ctest.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="Linux" tests="3" failures="1" disabled="1" skipped="0" hostname="" time="30" timestamp="">
  <testcase name="Slow.Case" classname="Slow.Case" time="40.5" status="run"><system-out>fine</system-out></testcase>
  <testcase name="Broken.Case" classname="Broken.Case" time="1.25" status="fail">
    <failure message="Failed"/>
    <system-out>[ RUN      ] Broken.Case
C:\src\x_test.cpp(12): error: Expected equality of these values:
  1
</system-out>
  </testcase>
  <testcase name="Off.Case" classname="Off.Case" time="0" status="disabled"/>
</testsuite>
EOF
cat >"$work/show.json" <<'EOF'
{"tests": [{"name": "Slow.Case", "properties": [{"name": "TIMEOUT", "value": 60}]},
           {"name": "Broken.Case", "properties": [{"name": "TIMEOUT", "value": 300}]}]}
EOF
python3 "$lib/times.py" ctest windows "$work/ctest.xml" "$work/show.json" >"$work/times.tsv"
check "CTest's timings with their limits, disabled tests left out" \
  '[ "$(cat "$work/times.tsv")" = "$(printf "windows\tSlow.Case\t40.50\t60.0\nwindows\tBroken.Case\t1.25\t300.0")" ]'
python3 "$lib/times.py" report "$work/times.tsv" >"$work/report.txt"
check "a test over half its limit is listed as such" \
  'sed -n "/over half/,\$p" "$work/report.txt" | grep -q "Slow.Case" && ! sed -n "/over half/,\$p" "$work/report.txt" | grep -q Broken'
check "a failed CTest test gives its first error line" \
  '[ "$(python3 "$lib/times.py" ctest-failures "$work/ctest.xml")" = "$(printf "Broken.Case\tC:\\\\src\\\\x_test.cpp(12): error: Expected equality of these values:")" ]'

# Node's side: the reporter takes the limit from the test's diagnostic, and
# writes each line as it goes (a forced exit never ends its loop).
# The helper sits in a file of its own, as the whole-program tests' does: the
# lines still name the test's file.
mkdir -p "$work/support"
cat >"$work/support/limits.mjs" <<'EOF'
import { test } from 'node:test';
export function scenario(name, limitMs, fn) {
  return test(name, { timeout: limitMs }, async (t) => { t.diagnostic(`limit-ms ${limitMs}`); return fn(t); });
}
EOF
cat >"$work/sample.test.mjs" <<'EOF'
import { test, describe } from 'node:test';
import { scenario } from './support/limits.mjs';
describe('group', () => {
  scenario('limited', 4000, async () => {});
  test('unlimited', () => {});
});
test('fails', () => { throw new Error('the reason'); });
EOF
TESMARIND_ROOT="$work" TESMARIND_E2E_TIMES="$work/e2e.tsv" node --test --test-force-exit --test-reporter=tap --test-reporter-destination=stdout \
  --test-reporter="$lib/times-reporter.mjs" --test-reporter-destination=/dev/null "$work/sample.test.mjs" >"$work/tap.log" 2>&1
check "node's tests with their declared limits" \
  '[ "$(cut -f1,2,4 "$work/e2e.tsv")" = "$(printf "e2e\tsample.test.mjs > group > limited\t4.0\ne2e\tsample.test.mjs > group > unlimited\t\ne2e\tsample.test.mjs > fails\t")" ]'
check "a failed node test gives its reason" \
  '[ "$(python3 "$lib/times.py" tap-failures "$work/tap.log")" = "$(printf "fails\tthe reason")" ]'

[ "$failures" -eq 0 ]
