#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Draws palette text as a 16 by 16 swatch, an SVG image on standard output.

usage: swatch.py [PALETTE_TEXT]      (default: standard input)
e.g.:  tesspal title.raw | tools/swatch.py > title.svg

Entry 0 is at the top left, entries run left to right and then down.
Hovering over a cell shows its entry number and components.
"""
import sys

CELL = 20


def entries(data):
    lines = data.decode("ascii").splitlines()
    if lines[:3] != ["Tessimar Palette File", "0100", "256"] or len(lines) != 259:
        sys.exit("swatch.py: not palette text of 256 entries")
    pal = []
    for n, line in enumerate(lines[3:], start=4):
        parts = line.split(" ")
        if len(parts) != 3 or not all(p.isdigit() and int(p) <= 255 for p in parts):
            sys.exit("swatch.py: line %d: not three numbers from 0 to 255" % n)
        pal.append(tuple(int(p) for p in parts))
    return pal


def svg(pal):
    size = 16 * CELL
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
           'viewBox="0 0 %d %d">' % (size, size, size, size)]
    for i, (r, g, b) in enumerate(pal):
        out.append('<rect x="%d" y="%d" width="%d" height="%d" fill="#%02x%02x%02x">'
                   '<title>%d: %d %d %d</title></rect>'
                   % (i % 16 * CELL, i // 16 * CELL, CELL, CELL, r, g, b, i, r, g, b))
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) > 2:
        sys.exit(__doc__.strip().splitlines()[2])
    if len(sys.argv) == 2:
        with open(sys.argv[1], "rb") as f:
            data = f.read()
    else:
        data = sys.stdin.buffer.read()
    sys.stdout.write(svg(entries(data)))


if __name__ == "__main__":
    main()
