#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""palconv on the GIMP palettes that Debian ships: every .gpl of the
packages gimp-data, inkscape and krita-data, as scripts/install-deps
palettes unpacks them in build/palettes, each read by palconv -t gpl and
judged by GIMP's own rules for the format, read here, whole; one of more
than 256 colours must be refused by name for raw and ACT, which hold
256, read with -n 256 as its first 256, and go through every format that
holds it and back.  Prints the count of what it finds; skipped where the
packages are not unpacked.

usage: real_palettes.py PALETTES_DIR PALCONV"""

import os
import subprocess
import sys
import tempfile

import harness
from palettes import gpl_of


def gimp_reads(data):
    """The palette as GIMP reads it: "GIMP Palette", then a Name: and a
    Columns: line, then lines of three numbers and a name, but for # and
    blank lines; (name, [(r, g, b, 255, name)], the line of colour 257)."""
    lines = data.decode("utf-8").replace("\r\n", "\n").split("\n")
    assert lines[0].startswith("GIMP Palette"), "not a GIMP palette"
    title, colours, line257 = None, [], None
    for number, line in enumerate(lines[1:], 2):
        if line.startswith("Name:"):
            title = line[5:].strip()
            continue
        if line.startswith("Columns:") or line.startswith("#") or not line.strip():
            continue
        parts = line.split(None, 3)
        r, g, b = (int(v) for v in parts[:3])
        name = parts[3].strip() if len(parts) > 3 and parts[3].strip() else None
        colours.append((r, g, b, 255, name.encode() if name is not None else None))
        if len(colours) == 257:
            line257 = number
    return title, colours, line257


def commas(n):
    return "{:,}".format(n).encode()


# the formats that hold a palette of more than 256 colours, and what
# palconv's GIMP palette of one gives back: its colours, and its names and
# Name where the format keeps them (else each is "Index N" and the palette
# is named by its file)
HOLD_MANY = [("gpl", True, True), ("hex", False, False), ("txt", False, True), ("aco", True, False),
             ("ase", True, False), ("riff", False, False)]


def run(palconv, *args):
    r = subprocess.run([palconv] + list(args), capture_output=True)
    return r.stdout, r.stderr, r.returncode


def main():
    folder, palconv = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    found = sorted(os.path.join(root, n) for root, _, names in os.walk(folder) for n in names
                   if n.endswith(".gpl"))
    if not found:
        print("SKIP: no palettes unpacked in %s (scripts/install-deps palettes unpacks them)" % folder)
        sys.exit(harness.SKIPPED)
    checks = harness.Checks()
    over = 0
    with tempfile.TemporaryDirectory() as work:
        for path in found:
            with open(path, "rb") as f:
                data = f.read()
            title, colours, line257 = gimp_reads(data)
            stem = os.path.splitext(os.path.basename(path))[0].encode()
            label = os.path.relpath(path, folder)
            named = (title or "").encode() or stem
            checks.check("%s: read as GIMP reads it" % label,
                         run(palconv, "-t", "gpl", path) == (gpl_of(colours, named), b"", 0),
                         run(palconv, "-t", "gpl", path)[1:])
            if line257 is None:
                continue
            over += 1
            n = len(colours)
            for fmt in ("raw", "act"):
                want = b"%s: %s colours: %s holds 256; -n 256 takes the first 256, -q 256 reduces them to 256\n" % (
                    path.encode(), commas(n), fmt.encode())
                got = run(palconv, "-t", fmt, path)
                checks.check("%s: %d colours refused for %s" % (label, n, fmt), got == (b"", want, 1), got[1])
            got = run(palconv, "-n", "256", "-t", "gpl", path)
            checks.check("%s: -n 256 takes the first 256" % label,
                         got == (gpl_of(colours[:256], named), b"", 0), got[1])
            checks.check("%s: -i counts %s colours" % (label, commas(n).decode()),
                         run(palconv, "-i", path)[:2] == (b"gpl, %s colours%s\n" % (
                             commas(n), b", names" if any(c[4] for c in colours) else b""), b""),
                         run(palconv, "-i", path))
            for fmt, names, titled in HOLD_MANY:
                step = os.path.join(work, stem.decode() + "." + fmt)
                out, err, status = run(palconv, "-t", fmt, path)
                with open(step, "wb") as f:
                    f.write(out)
                back = [c if names else c[:4] + (None,) for c in colours]
                want = (gpl_of(back, named if titled else stem), b"", 0)
                got = run(palconv, "-t", "gpl", step)
                checks.check("%s: %d colours through %s and back" % (label, n, fmt),
                             (err, status) == (b"", 0) and got == want, (err, got[1]))
    print("%d palettes: %d read, %d of them over 256 colours, through gpl, hex, txt, aco, ase and riff and back"
          % (len(found), len(found), over))
    checks.finish()


if __name__ == "__main__":
    main()
