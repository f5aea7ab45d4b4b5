#!/usr/bin/python3
# Fast readback of one screen pixel on the X display, for the frame benchmark
# (frames.mjs drives it over stdin, one command a line, one answer a line):
#   wait X Y R G B LIMIT_MS   -> ms from reading the command to the pixel having that colour, or -1
#   count X Y SECONDS         -> "<changes> <samples>": how often the pixel changed colour, of how many reads
import os
import sys
import time

from PIL import ImageGrab

display = os.environ["DISPLAY"]


def pixel(x, y):
    return ImageGrab.grab(bbox=(x, y, x + 1, y + 1), xdisplay=display).getpixel((0, 0))[:3]


for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    if words[0] == "wait":
        x, y, r, g, b, limit = (int(w) for w in words[1:7])
        start = time.monotonic()
        answer = -1
        while (time.monotonic() - start) * 1000 < limit:
            if all(abs(a - e) <= 6 for a, e in zip(pixel(x, y), (r, g, b))):
                answer = (time.monotonic() - start) * 1000
                break
        print(f"{answer:.1f}", flush=True)
    elif words[0] == "count":
        x, y, seconds = int(words[1]), int(words[2]), float(words[3])
        start = time.monotonic()
        last = None
        changes = samples = 0
        while time.monotonic() - start < seconds:
            now = pixel(x, y)
            samples += 1
            if last is not None and now != last:
                changes += 1
            last = now
        print(f"{changes} {samples}", flush=True)
