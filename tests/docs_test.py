#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the shell commands that README.md and the man page give for batch
conversion and for 6-bit palettes, taken from those files as they stand,
with the built tesspal first on PATH, and checks what they leave behind.

usage: docs_test.py SOURCE_DIR TESSPAL
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cli_test import GREY, ORDER, ZEROS, Checks, text  # noqa: E402

src, tesspal = sys.argv[1], os.path.abspath(sys.argv[2])
checks = Checks()
check = checks.check


def read(*path):
    with open(os.path.join(src, *path), encoding="utf-8") as f:
        return f.read()


def commands(first):
    """The command that starts with the line first, as README.md gives it
    in a sh block and as the man page gives it in an .EX block; the two
    must be the same."""
    readme = [b for b in re.findall(r"^```sh\n(.*?)^```$", read("README.md"), re.S | re.M)
              if b.startswith(first)]
    page = [b for b in re.findall(r"^\.EX\n(.*?)^\.EE$", read("doc", "tesspal.1"), re.S | re.M)
            if b.startswith(first)]
    troff = {r"\(aq": "'", r"\(dq": '"', r"\-": "-", r"\e": "\\"}
    page = [re.sub(r"\\\(aq|\\\(dq|\\-|\\e", lambda m: troff[m.group()], b) for b in page]
    if len(readme) != 1 or len(page) != 1 or readme != page:
        raise SystemExit("FAIL: README.md and doc/tesspal.1 do not each give one and the "
                         "same command starting %r:\n%r\n%r" % (first, readme, page))
    return readme[0]


def run(cmd, files):
    """Run cmd with sh in a new folder holding files; return (status,
    stderr, {name: bytes} of every file left there)."""
    folder = tempfile.mkdtemp(prefix="tesspal-docs-")
    try:
        for name, data in files.items():
            path = os.path.join(folder, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        env = dict(os.environ, PATH=os.path.dirname(tesspal) + os.pathsep + os.environ["PATH"])
        p = subprocess.run(["sh", "-c", cmd], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=60)
        left = {}
        for here, _, names in os.walk(folder):
            for name in names:
                path = os.path.join(here, name)
                with open(path, "rb") as f:
                    left[os.path.relpath(path, folder)] = f.read()
        return p.returncode, p.stderr, left
    finally:
        shutil.rmtree(folder)


# --- batch conversion -----------------------------------------------------

batch = commands("for f in palettes/*.raw; do")
inputs = {
    "palettes/grey.raw": GREY,
    "palettes/order and space.raw": ORDER,
    "palettes/short.raw": GREY[:100],
    "palettes/empty.raw": b"",
    # earlier conversions: a stale one of a good input, a good one of an
    # input that is now broken
    "palettes/grey.pal": b"stale\n",
    "palettes/short.pal": text(ZEROS),
}
status, err, left = run(batch, inputs)
want = {name: data for name, data in inputs.items() if name.endswith(".raw")}
want.update({"palettes/grey.pal": text(GREY), "palettes/order and space.pal": text(ORDER),
             "palettes/short.pal": text(ZEROS)})
check("batch: complete texts, the earlier good one kept, nothing else left",
      left == want, sorted((k, len(v)) for k, v in left.items()))
check("batch: each failure named",
      b"failed: palettes/short.raw\n" in err and b"failed: palettes/empty.raw\n" in err
      and err.count(b"failed: ") == 2, err)

# --- 6-bit palettes -------------------------------------------------------

scale = commands("tesspal title.raw > title.pal &&")
SIX = bytes(i % 64 for i in range(768))
# v * 255 / 63 rounded to the nearest whole number (63 is odd: no ties)
SCALED = bytes((v * 510 + 63) // 126 for v in SIX)
check("known scaled values", [SCALED[i] for i in (0, 1, 31, 32, 62, 63)]
      == [0, 4, 125, 130, 251, 255], list(SCALED[:64]))

status, err, left = run(scale, {"title.raw": SIX})
check("6-bit: scaled to 0 to 255", (status, err, left.get("title8.pal")) == (0, b"", text(SCALED)),
      (status, err, left.get("title8.pal", b"")[:200]))
check("6-bit: the text as tesspal wrote it stays", left.get("title.pal") == text(SIX))

status, err, left = run(scale, {"title.raw": GREY})
check("not 6-bit: status 1 and a message", (status, err) == (1, b"not a 6-bit palette\n"),
      (status, err))

status, err, left = run(scale, {})
check("tesspal fails: status 1, and awk never runs",
      status == 1 and "title8.pal" not in left and b"Unable to open" in err, (status, err, left))

checks.finish()
