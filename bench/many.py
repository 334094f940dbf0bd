#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""palconv -d on a folder of FILES raw palettes, against README's shell
loop over the same files, with palconv in tesspal's place, each timed as
a whole, once; and on FILES palettes of one name, each in a folder of its
own, whose results are NAME (n): prints bench/run.sh's three rows and the
ratios' targets.

usage: bench/many.py PALCONV [FILES]   (default 10,000)"""
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

palconv = os.path.abspath(sys.argv[1])
count = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
readme = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "README.md"), encoding="utf-8").read()
loop = re.search(r"```sh\n(for f in palettes/\*\.raw; do\n.*?\ndone\n)```", readme, re.S).group(1)
loop = loop.replace(".pal", ".gpl").replace('tesspal "$f"', 'palconv -t gpl "$f"')
folder = tempfile.mkdtemp(prefix="tesspal-many-")
try:
    palettes = os.path.join(folder, "palettes")
    os.mkdir(palettes)
    rng = random.Random(1)
    for i in range(count):
        with open(os.path.join(palettes, "p%05d.raw" % i), "wb") as f:
            f.write(bytes(rng.getrandbits(8) for _ in range(768)))
    env = dict(os.environ, PATH=os.path.dirname(palconv) + os.pathsep + os.environ["PATH"])

    def timed(cmd):
        # what the last one wrote goes to the disk before this one starts
        subprocess.run(["sync"], check=True)
        start = time.perf_counter()
        subprocess.run(["sh", "-c", cmd], cwd=folder, env=env, check=True)
        return time.perf_counter() - start

    os.mkdir(os.path.join(folder, "gimp"))
    once = timed("palconv -t gpl -d gimp palettes/*.raw")
    # the same palettes, each palette.raw in a folder of its own
    for i, name in enumerate(sorted(os.listdir(palettes))):
        os.makedirs(os.path.join(folder, "one", "%05d" % i))
        with open(os.path.join(palettes, name), "rb") as a, \
                open(os.path.join(folder, "one", "%05d" % i, "palette.raw"), "wb") as b:
            b.write(a.read())
    os.mkdir(os.path.join(folder, "same"))
    one = timed("palconv -t gpl -d same one/*/palette.raw")
    assert len(os.listdir(os.path.join(folder, "same"))) == count
    looped = timed(loop)
    for name in sorted(os.listdir(palettes))[:3]:
        if not name.endswith(".gpl"):
            continue
        with open(os.path.join(palettes, name), "rb") as a, \
                open(os.path.join(folder, "gimp", name), "rb") as b:
            assert a.read() == b.read(), name
    ratio = looped / once
    print("| palconv -d, %s files in one run | %.0f ms | %s: at least 20 x faster than the loop |"
          % (format(count, ","), once * 1e3, ("met" if ratio >= 20 else "MISSED") + " (%.0f x)" % ratio))
    print("| README's shell loop over the same files | %.0f ms | |" % (looped * 1e3))
    print("| palconv -d, %s files of one name in one run, NAME (n) | %.0f ms | %s: within 3 x the run of "
          "distinct names |" % (format(count, ","), one * 1e3,
                                ("met" if one <= 3 * once else "MISSED") + " (%.2f x)" % (one / once)))
finally:
    shutil.rmtree(folder)
