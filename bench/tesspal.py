#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The conversion as a plain Python script, for the benchmark."""
import sys

with open(sys.argv[1], "rb") as f:
    pal = f.read(768)
if len(pal) < 768:
    sys.exit("Unable to read palette.")
out = ["Tessimar Palette File\n0100\n256\n"]
for i in range(0, 768, 3):
    out.append("%d %d %d\n" % (pal[i], pal[i + 1], pal[i + 2]))
sys.stdout.write("".join(out))
