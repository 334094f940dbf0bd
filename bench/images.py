#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The benchmark's images, each made once: a truecolour PNG of 256
colours, SIZE by SIZE pixels (4096 by default), 4 by 4 pixel cells of a
random picture, as Pillow saves it at its default compression; or, with
noise, 4096 by 4096 pixels each a random one of 256 colours, saved
uncompressed (stored blocks), as no compression could shrink it.  Run by
Debian's python3, which has Pillow.

usage: bench/images.py OUT.png [SIZE | noise]"""
import random
import sys

from PIL import Image

rng = random.Random(1)
colours = [(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(256)]
kind = sys.argv[2] if len(sys.argv) > 2 else "4096"
if kind == "noise":
    # each pixel an index into the 256 colours, made RGB
    noise = Image.frombytes("P", (4096, 4096), rng.randbytes(4096 * 4096))
    noise.putpalette([v for c in colours for v in c])
    noise.convert("RGB").save(sys.argv[1], compress_level=0)
else:
    size = int(kind)
    cells = Image.new("RGB", (size // 4, size // 4))
    cells.putdata([colours[rng.randrange(256)] for _ in range(size // 4 * size // 4)])
    cells.resize((size, size), Image.NEAREST).save(sys.argv[1])
