#!/usr/bin/env python3
"""The layer rule of src/: a module includes only its own headers and those of
the modules before it in the order. Prints one line per broken include, e.g.

  layer rule: src/net may use common, verify; it includes feed/latest_yml.hpp (src/net/download.cpp:12)

and exits 1; exits 0 when every include keeps the rule. Usage:

  layer_check.py --order common,verify,... SRC_DIR
"""
import argparse
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')
SOURCES = {".cpp", ".hpp", ".h", ".inc"}


def may_use(order, module):
    return order[: order.index(module)]


def check(src: pathlib.Path, order):
    problems = []
    modules = set(order)
    shown = src.name  # messages name files as src/<module>/..., wherever the tree is
    for folder in sorted(p for p in src.iterdir() if p.is_dir()):
        if folder.name not in modules:
            problems.append(f"layer rule: {shown}/{folder.name} is in no layer; "
                            f"the order is {' < '.join(order)}")
    for path in sorted(src.rglob("*")):
        if path.suffix not in SOURCES or not path.is_file():
            continue
        module = path.relative_to(src).parts[0]
        if module not in modules:
            continue
        allowed = may_use(order, module)
        where = f"{shown}/{path.relative_to(src).as_posix()}"
        text = path.read_text(encoding="utf-8", errors="replace")
        for number, line in enumerate(text.splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            name = match.group(1)
            first = name.split("/")[0]
            if ".." in name.split("/"):
                problems.append(f"layer rule: includes name modules, never parent folders; "
                                f"it includes {name} ({where}:{number})")
            elif first in modules and first != module and first not in allowed:
                uses = ", ".join(allowed) if allowed else "no other module"
                problems.append(f"layer rule: {shown}/{module} may use {uses}; "
                                f"it includes {name} ({where}:{number})")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--order", required=True, help="the modules, lowest first, comma-separated")
    parser.add_argument("src", type=pathlib.Path)
    args = parser.parse_args()
    order = args.order.split(",")
    problems = check(args.src, order)
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
