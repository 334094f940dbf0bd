#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The quality of palconv -q N: on three small pictures made here (a
sunset over the sea, fruit on a table, a render of shaded panels, each
with noise), the error of palconv's palette against the figures of other
quantizers on the same pictures, measured once and written down below
(pngquant, Pillow's median cut, ImageMagick).  The error is the mean over
the pixels of the squared RGB distance (the sum over R, G and B) to the
nearest palette colour, each pixel remapped to it, no dithering: only the
palette is judged.  On each picture and N palconv's error must be at
most Pillow's median cut's and ImageMagick's, and at most pngquant's
times 1 + MOST_ONE; and at each N, as a geometric mean over the three
pictures of its ratio to pngquant's, at most 1 + MARGIN.  Needs none of
those programs: their figures are in PEERS.

usage: quantize_quality.py PALCONV
       quantize_quality.py --peers   (measure PEERS again, with Debian's
                                      python3, Pillow, pngquant and
                                      ImageMagick; prints the table)"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile

import harness
import palettes

SIZES = (16, 64, 256)
# palconv's error over pngquant's, a geometric mean over the pictures at
# each N, may exceed 1 by this much: none, as the benchmark's target; and
# on any one picture and N, by MOST_ONE, as a palette that suits one
# picture less may suit another more
MARGIN = 0.0
MOST_ONE = 0.10

# (picture, N): the error of pngquant's palette (--nofs, default speed),
# Pillow's median cut and ImageMagick's -colors N +dither.  Measured on
# 2027-01-01 by quantize_quality.py --peers with pngquant 2.17.0, Pillow
# 9.4.0 and ImageMagick 6.9.11-60 Q16, Debian 12's.
PEERS = {
    ('sunset', 16): (191.730, 353.309, 315.924),
    ('sunset', 64): (39.639, 78.031, 52.110),
    ('sunset', 256): (10.194, 17.060, 13.515),
    ('fruit', 16): (359.347, 1047.485, 643.923),
    ('fruit', 64): (59.640, 336.741, 81.106),
    ('fruit', 256): (14.579, 64.014, 18.564),
    ('panels', 16): (302.750, 671.770, 519.247),
    ('panels', 64): (65.324, 164.777, 103.594),
    ('panels', 256): (17.556, 30.678, 26.129),
}


def isqrt(n):
    """The integer square root, by Newton's steps (math.isqrt is 3.8's)."""
    if n <= 0:
        return 0
    x = 1 << ((n.bit_length() + 1) // 2)
    while True:
        y = (x + n // x) // 2
        if y >= x:
            return x
        x = y


class Noise:
    """A 32-bit xorshift, the same numbers on every Python."""

    def __init__(self, seed):
        self.state = seed

    def next(self, spread):
        x = self.state
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        self.state = x
        return x % (2 * spread + 1) - spread


def clamp(v):
    return 0 if v < 0 else 255 if v > 255 else v


def sunset(w, h):
    """A sky from deep blue to orange, a sun with its glow, dark hills,
    and the sea below with the sun's streak on it."""
    noise = Noise(1)
    horizon = h * 5 // 8
    sx, sy = w * 2 // 3, horizon - h // 6
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            if y < horizon:
                t = y * 256 // horizon
                r, g, b = 20 + t * 220 // 256, 30 + t * 120 // 256, 120 - t * 80 // 256
                d = isqrt((x - sx) ** 2 + (y - sy) ** 2)
                if d < h // 12:
                    r, g, b = 255, 236, 180
                elif d < h // 2:
                    glow = (h // 2 - d) * 160 // (h // 2)
                    r, g, b = r + glow, g + glow * 3 // 4, b + glow // 4
                # hills: a ridge of two triangle waves
                ridge = horizon - 6 - abs((x * 3) % 40 - 20) // 2 - abs(x % 23 - 11) // 3
                if y > ridge:
                    r, g, b = 40 + (y - ridge) * 3, 30 + (x % 7) * 4, 45
            else:
                t = (y - horizon) * 256 // (h - horizon)
                r, g, b = 40 + t * 20 // 256, 60 + t * 40 // 256, 110 + t * 60 // 256
                if abs(x - sx) < 4 + (y - horizon) // 2 and (y + x // 3) % 4 < 2:
                    r, g, b = 230, 170, 90
            n = noise.next(6)
            row.append((clamp(r + n), clamp(g + n), clamp(b + noise.next(3))))
        rows.append(row)
    return rows


def fruit(w, h):
    """Seven fruit, each a disc shaded from a highlight, with a rim, on a
    table of warm grain."""
    noise = Noise(2)
    fruits = [(w // 6, h // 3, h // 5, (230, 120, 20)), (w // 2, h // 4, h // 6, (200, 30, 40)),
              (w * 5 // 6, h // 3, h // 5, (120, 180, 40)), (w // 3, h * 2 // 3, h // 4, (240, 200, 40)),
              (w * 2 // 3, h * 2 // 3, h // 5, (110, 40, 120)), (w // 2, h // 2, h // 10, (250, 240, 220)),
              (w * 7 // 8, h * 7 // 8, h // 8, (60, 120, 200))]
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            grain = ((x * 7 + y * y // 9) % 29) * 2
            r, g, b = 120 + grain, 90 + grain * 3 // 4, 60 + grain // 2
            for cx, cy, radius, (fr, fg, fb) in fruits:
                d = isqrt((x - cx) ** 2 + (y - cy) ** 2)
                if d <= radius:
                    # lit from the upper left
                    lit = isqrt((x - cx + radius // 3) ** 2 + (y - cy + radius // 3) ** 2)
                    shade = 256 - lit * 200 // (radius * 4 // 3)
                    r, g, b = fr * shade // 256, fg * shade // 256, fb * shade // 256
                    if d >= radius - 1:
                        r, g, b = r // 2, g // 2, b // 2
            n = noise.next(5)
            row.append((clamp(r + n), clamp(g + noise.next(5)), clamp(b + n)))
        rows.append(row)
    return rows


def panels(w, h):
    """A render: a smooth field, red to cyan across and dark to light
    down, under three shaded panels, one striped, and fine noise."""
    noise = Noise(3)
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            r = 40 + (w - x) * 180 // w + y * 30 // h
            g = 30 + x * 120 // w + y * 90 // h
            b = 60 + x * 170 // w
            if w // 8 <= x < w // 2 and h // 8 <= y < h // 2:
                r, g, b = 200 - y * 2, 190 - x, 60 + y
            if w * 2 // 5 <= x < w * 7 // 8 and h * 3 // 8 <= y < h * 7 // 8:
                r, g, b = (r + 30) // 2, (g + 220) // 2, (b + 140) // 2
                if (x + y) % 10 < 3:
                    r, g, b = r // 2, g // 2, b // 2
            if (x - w // 4) ** 2 + (y - h * 3 // 4) ** 2 < (h // 6) ** 2:
                r, g, b = 250 - y, 80 + x // 2, 160
            n = noise.next(3)
            row.append((clamp(r + n), clamp(g + n), clamp(b + noise.next(2))))
        rows.append(row)
    return rows


PICTURES = (("sunset", sunset), ("fruit", fruit), ("panels", panels))
WIDTH, HEIGHT = 128, 96


def plte_colours(data):
    """The colours of a PNG's PLTE, (r, g, b) each, or None if it has
    none."""
    at = 8
    while at + 8 <= len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind == b"PLTE":
            body = data[at + 8:at + 8 + size]
            return [tuple(body[i:i + 3]) for i in range(0, size, 3)]
        at += 12 + size
    return None


def pictures(folder):
    """Each picture, as (name, its pixels, the path of its PNG in
    folder)."""
    for name, make in PICTURES:
        pixels = make(WIDTH, HEIGHT)
        png = os.path.join(folder, name + ".png")
        with open(png, "wb") as f:
            f.write(palettes.png_image(pixels))
        yield name, pixels, png


def gpl_colours(text):
    """The colours of a GIMP palette's text."""
    colours = []
    for line in text.decode("utf-8", "replace").splitlines()[1:]:
        words = line.split()
        if len(words) >= 3 and all(w.isdigit() for w in words[:3]):
            colours.append(tuple(int(w) for w in words[:3]))
    return colours


def error(pixels, palette):
    """The mean squared error of the pixels each remapped to the nearest
    colour of palette.  The palette sorted by red, each colour's search
    runs out from its red and stops where the red alone is further than
    the best found."""
    ordered = sorted(palette)
    reds = [c[0] for c in ordered]
    counts = {}
    for row in pixels:
        for c in row:
            counts[c] = counts.get(c, 0) + 1
    total = 0
    for (r, g, b), count in counts.items():
        lo, hi = 0, len(reds)
        while lo < hi:
            mid = (lo + hi) // 2
            if reds[mid] < r:
                lo = mid + 1
            else:
                hi = mid
        best = 3 * 256 * 256
        down, up = lo - 1, lo
        while down >= 0 or up < len(ordered):
            if up < len(ordered):
                pr, pg, pb = ordered[up]
                if (pr - r) ** 2 >= best:
                    up = len(ordered)
                else:
                    best = min(best, (pr - r) ** 2 + (pg - g) ** 2 + (pb - b) ** 2)
                    up += 1
            if down >= 0:
                pr, pg, pb = ordered[down]
                if (pr - r) ** 2 >= best:
                    down = -1
                else:
                    best = min(best, (pr - r) ** 2 + (pg - g) ** 2 + (pb - b) ** 2)
                    down -= 1
        total += best * count
    return total / (len(pixels) * len(pixels[0]))


def peers():
    """The figures of PEERS, measured again, printed as its rows."""
    py = "/usr/bin/python3"
    pillow = ("import sys\nfrom PIL import Image\n"
              "q = Image.open(sys.argv[1]).convert('RGB').quantize(int(sys.argv[2]), "
              "method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)\n"
              "p = q.getpalette()\n"
              "print(' '.join('%d,%d,%d' % tuple(p[3 * i:3 * i + 3]) for _, i in q.getcolors(256)))\n")
    folder = tempfile.mkdtemp()
    try:
        for name, pixels, png in pictures(folder):
            for n in SIZES:
                out = os.path.join(folder, "out.png")
                subprocess.run(["pngquant", "--nofs", "--force", "--output", out, str(n), png], check=True)
                with open(out, "rb") as f:
                    quant = plte_colours(f.read())
                text = subprocess.run([py, "-c", pillow, png, str(n)], check=True, capture_output=True,
                                      text=True).stdout
                median = [tuple(int(v) for v in c.split(",")) for c in text.split()]
                raw = subprocess.run(["/usr/bin/convert", png, "+dither", "-colors", str(n), "-unique-colors",
                                      "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
                magick = [tuple(raw[i:i + 3]) for i in range(0, len(raw), 3)]
                print("    (%r, %d): (%.3f, %.3f, %.3f)," % (name, n, error(pixels, quant), error(pixels, median),
                                                          error(pixels, magick)))
    finally:
        shutil.rmtree(folder)


def main():
    if sys.argv[1:] == ["--peers"]:
        peers()
        return 0
    palconv = sys.argv[1]
    checks = harness.Checks()
    ratios = dict((n, []) for n in SIZES)
    folder = tempfile.mkdtemp()
    try:
        for name, pixels, png in pictures(folder):
            for n in SIZES:
                try:
                    done = subprocess.run([palconv, "-q", str(n), "-t", "gpl", png], capture_output=True)
                except OSError as e:
                    print("SKIP: palconv cannot be run here: %s" % e)
                    return harness.SKIPPED
                colours = gpl_colours(done.stdout)
                label = "%s, %d colours" % (name, n)
                if done.returncode != 0 or not 0 < len(colours) <= n:
                    checks.check(label, False, "status %d, %d colours: %s" % (
                        done.returncode, len(colours), done.stderr.decode("utf-8", "replace").strip()))
                    continue
                got = error(pixels, colours)
                quant, median, magick = PEERS[name, n]
                ratios[n].append(got / quant)
                most = min(median, magick, quant * (1 + MOST_ONE))
                checks.check("%s: error %.2f, at most %.2f (pngquant %.2f, Pillow median cut %.2f, "
                             "ImageMagick %.2f)" % (label, got, most, quant, median, magick), got <= most,
                             "palconv's error %.2f is over %.2f" % (got, most))
    finally:
        shutil.rmtree(folder)
    for n in SIZES:
        if len(ratios[n]) == len(PICTURES):
            product = 1.0
            for r in ratios[n]:
                product *= r
            mean = product ** (1.0 / len(PICTURES))
            checks.check("%d colours: error over pngquant's, geometric mean %.3f, at most %.2f"
                         % (n, mean, 1 + MARGIN), mean <= 1 + MARGIN,
                         "ratios %s" % ", ".join("%.3f" % r for r in ratios[n]))
    checks.finish()


if __name__ == "__main__":
    sys.exit(main())
