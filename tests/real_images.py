#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""palconv on the BMP, PCX and TGA images that Debian's installed packages
hold (under /usr/share, and the packages scripts/install-deps palettes
unpacks in build/palettes), each against Pillow's reading of it: a true
colour or grey image's distinct colours in the order they first appear,
and where it has more than 65,535 the 65,536th's pixel and, with -n 256,
its first 256; an indexed one's palette, as many colours as palconv gives,
must be Pillow's first ones.  A file that Pillow cannot read is counted,
not judged.  Whether a file holds a palette, and its rows' order, are
read here from its header.  Prints the count of what it finds; skipped
where there is none, or no Pillow.

usage: real_images.py PALCONV FOLDER..."""

import os
import subprocess
import sys

import harness

PILLOW_PYTHON = "/usr/bin/python3"
# for each file named on standard input, a line: its mode, then its
# distinct colours (up to 65,535, with the 65,536th's place) or its
# palette
PILLOW_READS = r"""
import sys
from PIL import Image
for line in sys.stdin.read().split("\n"):
    name, bottom = line.rsplit("\t", 1)
    try:
        im = Image.open(name)
        im.load()
    except Exception as e:
        print("-" + str(e).replace("\n", " "))
        continue
    pal = im.getpalette() if im.mode == "P" else None
    rgba = im.convert("RGBA")
    w, h = rgba.size
    px = rgba.load()
    # the 65,536th colour's place, the rows read as the file stores them
    seen, at = set(), "-"
    for y in (range(h - 1, -1, -1) if bottom == "1" else range(h)):
        for x in range(w):
            if px[x, y] not in seen:
                if len(seen) == 65535:
                    at = "%d,%d" % (x, y)
                    break
                seen.add(px[x, y])
        if at != "-":
            break
    seen, order = set(), []
    for c in rgba.getdata():
        if c not in seen and len(order) < 65535:
            seen.add(c)
            order.append(c)
    print("%s %s %s %s" % (im.mode, at, ";".join("%d,%d,%d,%d" % c for c in order),
                           ";".join("%d,%d,%d" % tuple(pal[i:i + 3]) for i in range(0, len(pal), 3))
                           if pal else "-"))
"""


def kind(data):
    """Whether an image holds a palette, as its header says, and whether
    its rows are stored bottom row first: a BMP of 8 bits or fewer, a PCX
    of fewer than three planes of 8 bits, a colour-mapped TGA; a BMP of a
    positive height, a TGA without bit 5 of its descriptor."""
    if data[:2] == b"BM":
        size = int.from_bytes(data[14:18], "little")
        bits = int.from_bytes(data[24:26] if size == 12 else data[28:30], "little")
        height = 1 if size == 12 else int.from_bytes(data[22:26], "little", signed=True)
        return bits <= 8, height > 0
    if data[:1] == b"\x0a":
        return not (data[3] == 8 and data[65] >= 3), False
    return data[2] & 7 == 1, not data[17] & 0x20


def main():
    palconv = os.path.abspath(sys.argv[1])
    found = sorted(os.path.join(root, n) for folder in sys.argv[2:] if os.path.isdir(folder)
                   for root, _, names in os.walk(folder) for n in names
                   if n.lower().endswith((".bmp", ".pcx", ".tga")) and os.path.isfile(os.path.join(root, n)))
    if not found:
        print("SKIP: no BMP, PCX or TGA file under %s" % ", ".join(sys.argv[2:]))
        sys.exit(harness.SKIPPED)
    kinds = []
    for path in found:
        with open(path, "rb") as f:
            kinds.append(kind(f.read(128)))
    try:
        r = subprocess.run([PILLOW_PYTHON, "-c", PILLOW_READS],
                           input="\n".join("%s\t%d" % (p, k[1]) for p, k in zip(found, kinds)).encode(),
                           capture_output=True, check=True)
    except (OSError, subprocess.CalledProcessError):
        print("SKIP: Pillow (Debian's python3-pil) is not installed for %s" % PILLOW_PYTHON)
        sys.exit(harness.SKIPPED)
    checks = harness.Checks()
    counts = {"true colour": 0, "indexed": 0, "over 65,535": 0, "unread by Pillow": 0}
    for path, (indexed, _), line in zip(found, kinds, r.stdout.decode().split("\n")):
        if line.startswith("-"):
            counts["unread by Pillow"] += 1
            continue
        mode, at, order, pal = line.split(" ")
        order = [tuple(int(v) for v in c.split(",")) for c in order.split(";")]
        got = subprocess.run([palconv, "-t", "txt", path], capture_output=True)
        colours = [(int(ln[2:4], 16), int(ln[4:6], 16), int(ln[6:8], 16), int(ln[0:2], 16))
                   for ln in got.stdout.decode().split("\n")[3:] if ln]
        if indexed:
            counts["indexed"] += 1
            if pal != "-":
                pal = [tuple(int(v) for v in c.split(",")) for c in pal.split(";")]
                ok = [c[:3] for c in colours] == pal[:len(colours)]
            else:
                # Pillow makes a grey or two-colour table's image grey: every
                # colour of its pixels is one of the palette's
                ok = set(c[:3] for c in order) <= set(c[:3] for c in colours)
            checks.check("%s: its palette, as Pillow reads it" % path, got.returncode == 0 and colours and ok,
                         (got.stderr, colours[:4], pal[:4], order[:4]))
        elif at != "-":
            counts["over 65,535"] += 1
            x, y = at.split(",")
            message = ("%s: the image has more than 65,535 colours (a 65,536th at pixel %s, %s): palconv takes at "
                       "most 65,535; -q N reduces them to N\n" % (path, x, y)).encode()
            checks.check("%s: refused, the 65,536th colour where Pillow finds it, read as the file stores its rows"
                         % path, (got.stdout, got.stderr, got.returncode) == (b"", message, 1), got.stderr)
            first = subprocess.run([palconv, "-n", "256", "-t", "txt", path], capture_output=True)
            colours = [(int(ln[2:4], 16), int(ln[4:6], 16), int(ln[6:8], 16), int(ln[0:2], 16))
                       for ln in first.stdout.decode().split("\n")[3:] if ln]
            checks.check("%s: -n 256, its first 256 colours, as Pillow reads them" % path,
                         first.returncode == 0 and colours == order[:256], (first.stderr, colours[:4], order[:4]))
        else:
            counts["true colour"] += 1
            checks.check("%s: its colours, as Pillow reads them" % path,
                         got.returncode == 0 and colours == order, (got.stderr, colours[:4], order[:4]))
    print("%d images: %s" % (len(found), ", ".join("%d %s" % (n, k) for k, n in counts.items())))
    checks.finish()


if __name__ == "__main__":
    main()
