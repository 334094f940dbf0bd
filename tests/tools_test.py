#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Tests for what comes beside the program: tools/swatch.py, and the
sample palette and swatch committed under examples/ and doc/.

usage: tools_test.py SOURCE_DIR TESSPAL
"""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Checks  # noqa: E402
from tesspal_test import ORDER, text  # noqa: E402  the fixture and its palette text

src, tesspal = sys.argv[1], sys.argv[2]
swatch = [sys.executable, os.path.join(src, "tools", "swatch.py")]
checks = Checks()
check = checks.check


def run(cmd, data=b""):
    return subprocess.run(cmd, input=data, capture_output=True)


pal = ORDER
lines = text(ORDER).splitlines()

for nl in (b"\n", b"\r\n"):
    p = run(swatch, b"".join(line + nl for line in lines))
    fills = re.findall(rb'x="(\d+)" y="(\d+)" width="20" height="20" '
                       rb'fill="#([0-9a-f]{6})"', p.stdout)
    want = [(b"%d" % (i % 16 * 20), b"%d" % (i // 16 * 20), pal[3 * i:3 * i + 3].hex().encode())
            for i in range(256)]
    check("swatch cells, line end %r" % nl, p.returncode == 0 and fills == want,
          repr((p.returncode, p.stderr, fills[:3])))

p = run(swatch, b"".join(line + b"\n" for line in lines[:-1]))
check("swatch rejects 255 entries", p.returncode == 1 and b"256 entries" in p.stderr,
      repr((p.returncode, p.stderr)))
p = run(swatch, b"".join(line + b"\n" for line in lines[:5] + [b"1 2 256"] + lines[6:]))
check("swatch rejects 256 as a component", p.returncode == 1 and b"line 6" in p.stderr,
      repr((p.returncode, p.stderr)))

# the committed sample and its picture are what the scripts make of them
with tempfile.TemporaryDirectory() as tmp:
    made = os.path.join(tmp, "sample.raw")
    subprocess.run([sys.executable, os.path.join(src, "examples", "make_sample.py"), made],
                   check=True)
    with open(made, "rb") as a, open(os.path.join(src, "examples", "sample.raw"), "rb") as b:
        check("examples/sample.raw is current", a.read() == b.read())
text = run([tesspal, os.path.join(src, "examples", "sample.raw")]).stdout
with open(os.path.join(src, "doc", "sample-swatch.svg"), "rb") as f:
    check("doc/sample-swatch.svg is current", run(swatch, text).stdout == f.read(),
          "regenerate: tesspal examples/sample.raw | tools/swatch.py > doc/sample-swatch.svg")

checks.finish()
