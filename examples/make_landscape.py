#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes landscape.png: a render of a sunset over hills and a lake, 320
by 200 pixels of true colour, smooth skies and grain as a photograph
has, for README's palette from a picture.

usage: make_landscape.py [OUT]   (default: landscape.png beside this script)
"""
import math
import os
import random
import struct
import sys
import zlib

W, H = 320, 200
HORIZON = 128
rng = random.Random(7)


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def ridge(x, seed, base, height):
    """The height of a range of hills at x: a few waves summed."""
    return base - height * sum(math.sin(x / p + seed * k) / k for k, p in ((1, 41.0), (2, 17.0), (3, 7.0)))


def sky(x, y):
    t = y / HORIZON
    c = mix((38, 52, 120), (252, 148, 80), t ** 1.6)
    d = math.hypot(x - 218, y - 104)
    glow = max(0.0, 1 - d / 90) ** 2
    c = mix(c, (255, 226, 150), glow)
    if d < 13:
        c = (255, 246, 214)
    return c


def scene(x, y):
    far = ridge(x, 1.3, 112, 9)
    near = ridge(x, 4.1, 124, 7)
    if y < HORIZON:
        if y > near:
            return mix((70, 44, 56), (40, 30, 40), (y - near) / 12)
        if y > far:
            return mix((128, 84, 104), (98, 66, 92), (y - far) / 16)
        return sky(x, y)
    # the lake: the scene above mirrored, darker, with ripples
    ripple = 2.5 * math.sin(y * 0.9 + x / 23.0) * (y - HORIZON) / (H - HORIZON)
    mx = min(W - 1, max(0, int(x + ripple)))
    c = scene(mx, 2 * HORIZON - y - 1)
    return mix(c, (20, 30, 60), 0.35 + 0.4 * (y - HORIZON) / (H - HORIZON))


rows = []
for y in range(H):
    row = bytearray(b"\0")
    for x in range(W):
        grain = rng.gauss(0, 3)
        row += bytes(max(0, min(255, round(v + grain))) for v in scene(x, y))
    rows.append(bytes(row))


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0)) + \
    chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                         "landscape.png")
with open(out, "wb") as f:
    f.write(png)
