#!/usr/bin/python3
"""Builds fonts/Poppins-Medium.ttf for the page from the npm @fontsource/poppins
files: the weight-500 normal latin and latin-ext subsets, merged into one TrueType
file so Spanish text and folder names in other Latin scripts need no fallback.

usage: make_font.py <fontsource files folder> <output .ttf>
"""
import os
import sys
import tempfile

from fontTools.merge import Merger
from fontTools.ttLib import TTFont

SUBSETS = ("latin", "latin-ext")


def main(source_dir: str, output: str) -> int:
    with tempfile.TemporaryDirectory() as tmp:
        parts = []
        for subset in SUBSETS:
            font = TTFont(os.path.join(source_dir, f"poppins-{subset}-500-normal.woff2"))
            font.flavor = None  # woff2 -> plain TrueType
            path = os.path.join(tmp, f"{subset}.ttf")
            font.save(path)
            parts.append(path)
        merged = Merger().merge(parts)
    # The font's header keeps the dates of the pinned source files, not the
    # time of the build: the exe that embeds it is the same whenever it is built.
    source = TTFont(os.path.join(source_dir, f"poppins-{SUBSETS[0]}-500-normal.woff2"))["head"]
    merged["head"].created = source.created
    merged["head"].modified = source.modified
    merged.recalcTimestamp = False
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    # Written beside the target and renamed, so a reader never sees half a file.
    partial = output + ".part"
    merged.save(partial)
    os.replace(partial, output)
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
