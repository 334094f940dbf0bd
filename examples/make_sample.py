#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes sample.raw: a raw palette of 16 ramps of 16 entries each.

Ramp 0 runs from black to white; ramps 1 to 15 each take one hue from
near black through the full colour to near white.

usage: make_sample.py [OUT]   (default: sample.raw beside this script)
"""
import colorsys
import os
import sys

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "sample.raw")
pal = bytearray()
for ramp in range(16):
    for step in range(16):
        if ramp == 0:
            rgb = (step / 15,) * 3
        else:
            light = (step + 1) / 17
            rgb = colorsys.hls_to_rgb((ramp - 1) / 15, light, 0.85)
        pal += bytes(round(c * 255) for c in rgb)
assert len(pal) == 768
with open(out, "wb") as f:
    f.write(pal)
