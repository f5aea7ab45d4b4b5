#!/usr/bin/env python3
"""The run's timing table (tier, test, seconds, limit; tab-separated).

  times.py ctest TIER JUNIT SHOW_ONLY_JSON   lines from CTest's own timings
                                             (--output-junit) and each test's
                                             TIMEOUT (--show-only=json-v1)
  times.py report TIMES_TSV                  the ten slowest tests and every
                                             test that used over half its limit
  times.py ctest-failures JUNIT             failed CTest tests: test, first
                                             line of the error
  times.py tap-failures TAP_LOG             the same from node's TAP output
  times.py soak SOAK_DIR                     rounds, failures and min/median/max
                                             seconds per test over round-*/
"""
import json
import statistics
import sys
import xml.etree.ElementTree as ET
from pathlib import Path


def clean(text):
    return " ".join(str(text).split())


def ctest_rows(tier, junit, show_only):
    limits = {}
    try:
        for t in json.loads(Path(show_only).read_text()).get("tests", []):
            for p in t.get("properties", []):
                if p["name"] == "TIMEOUT":
                    limits[t["name"]] = float(p["value"])
    except (OSError, ValueError):
        pass
    rows = []
    for case in ET.parse(junit).getroot().iter("testcase"):
        if case.get("status") in ("disabled", "notrun"):
            continue
        name = case.get("name")
        limit = limits.get(name)
        rows.append((tier, clean(name), float(case.get("time") or 0), limit))
    return rows


def first_error(text):
    lines = [clean(l) for l in (text or "").splitlines() if l.strip()]
    for line in lines:
        if any(w in line for w in ("Failure", "error", "Error", "Timeout", "failed", "Expected")):
            return line
    return lines[0] if lines else "(no output)"


def ctest_failures(junit):
    for case in ET.parse(junit).getroot().iter("testcase"):
        if case.get("status") != "fail":
            continue
        out = case.findtext("system-out") or ""
        failure = case.find("failure")
        detail = failure.get("message", "") if failure is not None else ""
        # gtest's "file:line: Failure" line says where; the line after it says what.
        lines = [clean(l) for l in out.splitlines() if l.strip()]
        error = None
        for i, line in enumerate(lines):
            if line.endswith(": Failure") and i + 1 < len(lines):
                error = f"{line} {lines[i + 1]}"
                break
        yield clean(case.get("name")), error or first_error(out) if out else detail or "(no output)"


def tap_failures(path):
    lines = Path(path).read_text(errors="replace").splitlines()
    for i, line in enumerate(lines):
        stripped = line.strip()
        if not stripped.startswith("not ok "):
            continue
        name = stripped.split(" - ", 1)[-1]
        indent = len(line) - len(line.lstrip())
        error = "(no error text)"
        # The YAML block below the line: its "error:" is the test's reason.
        for follow in lines[i + 1 : i + 40]:
            f = follow.strip()
            if f.startswith("error:"):
                error = f[len("error:"):].strip().strip("'|>-") or error
                break
            if f.startswith("ok ") or f.startswith("not ok "):
                break
        # Parents fail with their children; only report the innermost.
        nested = False
        for before in reversed(lines[:i]):
            b = before.strip()
            if not (b.startswith("ok ") or b.startswith("not ok ")):
                continue
            depth = len(before) - len(before.lstrip())
            if depth <= indent:
                break
            nested = nested or b.startswith("not ok ")
        if not nested:
            yield clean(name), clean(error)


def read_rows(path):
    rows = []
    for line in Path(path).read_text(errors="replace").splitlines():
        parts = line.split("\t")
        if len(parts) != 4:
            continue
        tier, test, seconds, limit = parts
        try:
            rows.append((tier, test, float(seconds), float(limit) if limit else None))
        except ValueError:
            continue
    return rows


def short(name, width=100):
    return name if len(name) <= width else name[: width - 3] + "..."


def report(path):
    rows = read_rows(path)
    print("slowest tests:")
    for tier, test, seconds, limit in sorted(rows, key=lambda r: -r[2])[:10]:
        of = f" (limit {limit:.0f} s)" if limit else ""
        print(f"  {seconds:7.1f} s  {tier:8} {short(test)}{of}")
    over = [r for r in rows if r[3] and r[2] > r[3] / 2]
    print(f"tests over half of their limit: {len(over)}")
    for tier, test, seconds, limit in sorted(over, key=lambda r: -r[2] / r[3]):
        print(f"  {seconds:7.1f} of {limit:.0f} s  {tier:8} {short(test)}")


def soak(folder):
    rounds = sorted(Path(folder).glob("round-*"), key=lambda p: int(p.name.split("-")[1]))
    per_test = {}
    failures = []
    for r in rounds:
        n = int(r.name.split("-")[1])
        times = r / "times.tsv"
        if times.exists():
            for tier, test, seconds, _ in read_rows(times):
                per_test.setdefault((tier, test), []).append(seconds)
        fails = r / "failures.tsv"
        if fails.exists():
            for line in fails.read_text(errors="replace").splitlines():
                test, _, error = line.partition("\t")
                failures.append((test, n, error))
    print(f"rounds: {len(rounds)}")
    print(f"failures: {len(failures)}")
    for test, n, error in failures:
        print(f"  round {n}  {short(test, 80)}  {short(error, 120)}")
    print(f"{'min':>7} {'median':>7} {'max':>7}  {'n':>3}  tier     test")
    for (tier, test), values in sorted(per_test.items(), key=lambda kv: -max(kv[1])):
        print(f"{min(values):7.1f} {statistics.median(values):7.1f} {max(values):7.1f}  "
              f"{len(values):3}  {tier:8} {short(test)}")


def main(argv):
    if len(argv) == 5 and argv[1] == "ctest":
        for tier, test, seconds, limit in ctest_rows(argv[2], argv[3], argv[4]):
            print(f"{tier}\t{test}\t{seconds:.2f}\t{'' if limit is None else f'{limit:.1f}'}")
    elif len(argv) == 3 and argv[1] in ("ctest-failures", "tap-failures"):
        rows = ctest_failures(argv[2]) if argv[1] == "ctest-failures" else tap_failures(argv[2])
        for test, error in rows:
            print(f"{test}\t{error}")
    elif len(argv) == 3 and argv[1] == "report":
        report(argv[2])
    elif len(argv) == 3 and argv[1] == "soak":
        soak(argv[2])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
