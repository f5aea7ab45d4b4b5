#!/usr/bin/env python3
"""Tests the layer check on the real src/ (it must pass) and on scratch copies
with one include added that breaks the order (it must fail and name the rule)."""
import pathlib
import shutil
import subprocess
import sys
import tempfile

checker, order, src = sys.argv[1], sys.argv[2], pathlib.Path(sys.argv[3])
failures = []


def run(tree):
    return subprocess.run([sys.executable, checker, "--order", order, str(tree)], capture_output=True, text=True)


real = run(src)
if real.returncode != 0 or real.stderr:
    failures.append(f"the real tree fails the check:\n{real.stderr}")

# (file that gets the include, the include, the message expected)
cases = [
    ("verify/sha512.hpp", "feed/version.hpp", "layer rule: src/verify may use common; it includes feed/version.hpp"),
    ("common/utf.cpp", "lib/asset_table.hpp", "layer rule: src/common may use no other module; it includes lib/asset_table.hpp"),
    ("net/download.cpp", "feed/release_info.hpp",
     "layer rule: src/net may use common, verify; it includes feed/release_info.hpp"),
    ("wv2_window/prereq_screen.cpp", "lib/asset_table.hpp",
     "layer rule: src/wv2_window may use common, verify, net, feed, procs, flow; it includes lib/asset_table.hpp"),
    ("flow/engine.cpp", "../lib/asset_table.hpp",
     "layer rule: includes name modules, never parent folders; it includes ../lib/asset_table.hpp"),
]
for target, include, expected in cases:
    with tempfile.TemporaryDirectory() as scratch:
        tree = pathlib.Path(scratch) / "src"
        shutil.copytree(src, tree)
        path = tree / target
        lines = path.read_text(encoding="utf-8").splitlines(keepends=True)
        # After the file's first include, where a real one would go.
        at = next(i for i, line in enumerate(lines) if line.startswith("#include")) + 1
        lines.insert(at, f'#include "{include}"\n')
        path.write_text("".join(lines), encoding="utf-8")
        result = run(tree)
        line = f"{expected} (src/{target}:{at + 1})"
        if result.returncode != 1 or result.stderr.strip() != line:
            failures.append(f"{target} including {include}: exit {result.returncode}, said\n"
                            f"  {result.stderr.strip()}\nexpected\n  {line}")

# A folder outside the order is refused too.
with tempfile.TemporaryDirectory() as scratch:
    tree = pathlib.Path(scratch) / "src"
    shutil.copytree(src, tree)
    (tree / "extra").mkdir()
    result = run(tree)
    if result.returncode != 1 or "src/extra is in no layer" not in result.stderr:
        failures.append(f"an unknown folder passed: {result.stderr}")

for f in failures:
    print(f, file=sys.stderr)
sys.exit(1 if failures else 0)
