#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs two builds of palconv with -q N on the same generated images and
palettes and reports every one on which their standard output or status
differ: -q must give the same bytes on every machine and build, whatever
the width of its words.

usage: quantize_builds.py REFERENCE -- COMMAND...

REFERENCE is one palconv; COMMAND runs the other (under qemu-aarch64,
node tests/wasi_run.mjs build/wasm/programs.wasm@palconv, and so on), in
the folder of the files, which it names as they are there; paths in
COMMAND must not be relative.  A text's CR LF, as Windows writes it, is
read as LF.
The images are a photograph's smooth light and grain, one of 160,000
colours, past what -q keeps exactly, one with alpha, partial and none,
one of two million pixels, whose sums pass 32 bits, and a palette of
3,000 colours; each reduced to 1, 2, 16, 255 and 256
colours, written as Paint.NET's text, which keeps alpha.
"""

import math
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from palettes import PNG, chunk, hex_of, png_image  # noqa: E402

COUNTS = ["1", "2", "16", "255", "256"]


def clamp(v):
    return max(0, min(255, int(v)))


def photo(rng, width, height):
    """Light falling over a scene of soft shapes, and grain."""
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            light = 0.6 + 0.4 * math.sin(x / 37.0) * math.cos(y / 23.0)
            r = 180 * light + 60 * math.sin((x + y) / 50.0) + rng.gauss(0, 6)
            g = 140 * light + 80 * math.cos(x / 29.0 - y / 41.0) + rng.gauss(0, 6)
            b = 90 + 100 * math.sin(y / 17.0) * light + rng.gauss(0, 6)
            row.append((clamp(r), clamp(g), clamp(b)))
        rows.append(row)
    return rows


def plain_png(rows, colour=2):
    """A PNG of rows of tuples of 8-bit samples, unfiltered."""
    data = zlib.compress(b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in rows), 1)
    return PNG + chunk(b"IHDR", struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, colour, 0, 0, 0)) + \
        chunk(b"IDAT", data) + chunk(b"IEND", b"")


def striped(rng, side):
    """A PNG side pixels square of 300 colours in stripes: enough pixels
    that a colour's sums pass 32 bits."""
    colours = [bytes((rng.randrange(256), rng.randrange(256), rng.randrange(256))) for _ in range(300)]
    rows = [b"\0" + b"".join(colours[(x // 5 + y) % 300] for x in range(side)) for y in range(300)]
    data = zlib.compress(b"".join(rows[y % 300] for y in range(side)), 1)
    return PNG + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0)) + chunk(b"IDAT", data) + \
        chunk(b"IEND", b"")


def inputs():
    rng = random.Random(20270101)
    grainy = [[(rng.randrange(256), rng.randrange(256), (x * 7 + y * 3) % 256) for x in range(400)]
              for y in range(400)]
    alpha = [[c + ((0 if (x * y) % 11 == 0 else 255 if x < 48 else (x * 4) % 256),)
              for x, c in enumerate(row)] for y, row in enumerate(photo(rng, 96, 96))]
    return {
        "photo.png": png_image(photo(rng, 192, 160)),
        "stripes.png": striped(rng, 1448),
        "grain.png": plain_png(grainy),
        "alpha.png": png_image(alpha, colour=6),
        "palette.hex": hex_of([(rng.randrange(256), rng.randrange(256), rng.randrange(256))
                               for _ in range(3000)]),
    }


def run(command, args, folder):
    """Its standard output, a text's CR LF as LF, and its status."""
    p = subprocess.run(command + args, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return p.stdout.replace(b"\r\n", b"\n"), p.returncode


def main():
    argv = sys.argv[1:]
    if len(argv) < 3 or argv[1] != "--":
        sys.exit(__doc__)
    reference, command = [os.path.abspath(argv[0])], argv[2:]
    folder = tempfile.mkdtemp(prefix="quantize-")
    differ = 0
    try:
        files = inputs()
        for name, data in files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        for name in sorted(files):
            for n in COUNTS:
                args = ["-q", n, "-t", "txt", name]
                want, got = run(reference, args, folder), run(command, args, folder)
                if want != got or want[1] != 0:
                    differ += 1
                    print("DIFFER %s -q %s: %s gives %d bytes, status %d; %s %d bytes, status %d"
                          % (name, n, argv[0], len(want[0]), want[1], " ".join(command), len(got[0]), got[1]))
        print("%d of %d runs alike" % (len(files) * len(COUNTS) - differ, len(files) * len(COUNTS)))
    finally:
        shutil.rmtree(folder)
    sys.exit(1 if differ else 0)


if __name__ == "__main__":
    main()
