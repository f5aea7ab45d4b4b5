#!/usr/bin/python3
"""Draws the program's icon (a magenta tile with a downward arrow into a tray)
and writes it as a multi-size .ico. Run at build time; nothing binary is committed.

usage: make_icon.py OUT.ico [OUT-256.png]
"""
import sys
from PIL import Image, ImageDraw

SIZES = [16, 20, 24, 32, 40, 48, 64, 128, 256]
SCALE = 4  # drawn larger, then reduced, for smooth edges


def lerp(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def draw(size):
    s = size * SCALE
    img = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    # Vertical gradient from the product's magenta to a deep violet.
    top, bottom = (236, 64, 164), (92, 24, 120)
    grad = Image.new("RGBA", (s, s))
    gd = ImageDraw.Draw(grad)
    for y in range(s):
        gd.line([(0, y), (s, y)], fill=lerp(top, bottom, y / max(1, s - 1)) + (255,))
    mask = Image.new("L", (s, s), 0)
    ImageDraw.Draw(mask).rounded_rectangle([0, 0, s - 1, s - 1], radius=round(s * 0.22), fill=255)
    img.paste(grad, (0, 0), mask)

    d = ImageDraw.Draw(img)
    white = (255, 255, 255, 255)
    w = max(SCALE, round(s * 0.09))
    cx = s / 2
    # Arrow shaft and head.
    d.rectangle([cx - w / 2, s * 0.18, cx + w / 2, s * 0.52], fill=white)
    d.polygon([(cx - s * 0.2, s * 0.44), (cx + s * 0.2, s * 0.44), (cx, s * 0.66)], fill=white)
    # Tray.
    d.line([(s * 0.22, s * 0.62), (s * 0.22, s * 0.78), (s * 0.78, s * 0.78), (s * 0.78, s * 0.62)],
           fill=white, width=w, joint="curve")
    return img.resize((size, size), Image.LANCZOS)


def main():
    if len(sys.argv) not in (2, 3):
        sys.stderr.write(__doc__)
        return 2
    big = draw(256)
    images = {n: draw(n) for n in SIZES}
    big.save(sys.argv[1], format="ICO", sizes=[(n, n) for n in SIZES], append_images=[images[n] for n in SIZES])
    if len(sys.argv) == 3:
        big.save(sys.argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main())
