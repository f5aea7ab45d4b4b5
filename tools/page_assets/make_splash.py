#!/usr/bin/python3
"""Draws images/splash.png, the page's 800x300 artwork: a night sky in the
product's magenta tones over hills, its lower part going dark well above the
page's own fade so the texts below always sit on near-black. Deterministic: the
same script always gives the same picture.

usage: make_splash.py <output .png>
"""
import math
import os
import random
import sys

from PIL import Image, ImageDraw, ImageFilter

WIDTH, HEIGHT = 800, 300


def lerp(a, b, f):
    return tuple(round(x + (y - x) * f) for x, y in zip(a, b))


def gradient(stops, y):
    for (y0, c0), (y1, c1) in zip(stops, stops[1:]):
        if y0 <= y <= y1:
            return lerp(c0, c1, (y - y0) / (y1 - y0) if y1 > y0 else 0)
    return stops[-1][1]


SKY = [(0, (14, 3, 26)), (70, (36, 7, 52)), (125, (92, 18, 96)), (152, (170, 40, 158)),
       (170, (60, 10, 62)), (300, (8, 2, 12))]
GROUND = [(150, (40, 8, 46)), (185, (14, 3, 20)), (215, (4, 1, 6)), (300, (0, 0, 0))]


def ridge(rng, base, amplitude, step, seed_phase):
    points = []
    for x in range(-step, WIDTH + 2 * step, step):
        wave = math.sin(x / 97.0 + seed_phase) * 0.6 + math.sin(x / 41.0 + 2 * seed_phase) * 0.4
        points.append((x, base - amplitude * (0.5 + 0.5 * wave) - rng.uniform(0, amplitude * 0.15)))
    return points


def main(output: str) -> int:
    rng = random.Random(20261213)
    image = Image.new("RGB", (WIDTH, HEIGHT))
    pixels = image.load()
    for y in range(HEIGHT):
        colour = gradient(SKY, y)
        for x in range(WIDTH):
            pixels[x, y] = colour

    # A soft glow on the horizon behind the hills.
    glow = Image.new("L", (WIDTH, HEIGHT), 0)
    ImageDraw.Draw(glow).ellipse((180, 110, 620, 190), fill=150)
    glow = glow.filter(ImageFilter.GaussianBlur(40))
    image.paste(Image.new("RGB", (WIDTH, HEIGHT), (217, 67, 207)), (0, 0), glow)

    draw = ImageDraw.Draw(image)
    for _ in range(170):
        x, y = rng.uniform(0, WIDTH), rng.uniform(0, 130)
        level = rng.randint(120, 255)
        r = rng.choice((0.6, 0.8, 1.0, 1.4))
        draw.ellipse((x - r, y - r, x + r, y + r), fill=(level, int(level * 0.85), level))

    # Moon with a halo.
    halo = Image.new("L", (WIDTH, HEIGHT), 0)
    ImageDraw.Draw(halo).ellipse((590, 22, 690, 122), fill=110)
    halo = halo.filter(ImageFilter.GaussianBlur(18))
    image.paste(Image.new("RGB", (WIDTH, HEIGHT), (255, 190, 250)), (0, 0), halo)
    crescent = Image.new("L", (WIDTH, HEIGHT), 0)
    shape = ImageDraw.Draw(crescent)
    shape.ellipse((618, 50, 662, 94), fill=255)
    shape.ellipse((632, 42, 674, 86), fill=0)
    image.paste(Image.new("RGB", (WIDTH, HEIGHT), (255, 232, 252)), (0, 0), crescent)
    draw = ImageDraw.Draw(image)

    # Far and near hills, the near ones running into the dark ground.
    far = ridge(rng, 162, 38, 20, 0.7)
    draw.polygon(far + [(WIDTH + 40, HEIGHT), (-40, HEIGHT)], fill=(52, 10, 60))
    near = ridge(rng, 182, 26, 16, 2.1)
    mask = Image.new("L", (WIDTH, HEIGHT), 0)
    ImageDraw.Draw(mask).polygon(near + [(WIDTH + 40, HEIGHT), (-40, HEIGHT)], fill=255)
    ground = Image.new("RGB", (WIDTH, HEIGHT))
    gp = ground.load()
    for y in range(HEIGHT):
        colour = gradient(GROUND, y)
        for x in range(WIDTH):
            gp[x, y] = colour
    image.paste(ground, (0, 0), mask)

    # A few lit windows in the valley, the only light below the hills.
    draw = ImageDraw.Draw(image)
    for _ in range(9):
        x, y = rng.uniform(60, 740), rng.uniform(176, 190)
        draw.rectangle((x, y, x + 2, y + 2), fill=(245, 104, 235))

    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    partial = output + ".part"
    image.save(partial, "PNG", optimize=True)
    os.replace(partial, output)
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
