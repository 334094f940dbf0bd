#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs two builds of untesspal on the same generated texts and reports
every text on which their standard output, standard error or status
differ: for a change to the reader that must not change what it does.

usage: differential.py [--count N] [--seed S] OLD NEW

OLD and NEW are the two programs.  The texts are the fuzz group's mutated
texts, texts cut short at every byte, and the points where the format
leaves a choice: a lone CR, a CR as the last byte, blanks around the
header lines, leading zeros on the count, parts of a byte order mark, and
numbers at and past 255, and lines many kilobytes long.
"""

import argparse
import os
import re
import random
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tesspal_test import text  # noqa: E402
from untesspal_test import BOM, SIGNS, mutate, random_text  # noqa: E402

HEAD = [b"Tessimar Palette File", b"0100", b"256"]
BLANKS = [b"", b" ", b"\t", b" \t ", b"\r"]


def open_point(rng):
    """A text built around one of the points the format leaves open."""
    raw = bytes(rng.getrandbits(8) for _ in range(768))
    ls = text(raw).split(b"\n")[:-1]
    kind = rng.randrange(9)
    i = rng.randrange(len(ls))
    if kind == 0:  # a lone CR somewhere on a line
        j = rng.randrange(len(ls[i]) + 1)
        ls[i] = ls[i][:j] + b"\r" + ls[i][j:]
    elif kind == 1:  # blanks around a header line
        k = rng.randrange(3)
        ls[k] = rng.choice(BLANKS) + ls[k] + rng.choice(BLANKS)
    elif kind == 2:  # leading zeros, or another count
        ls[2] = b"0" * rng.randrange(40) + rng.choice([b"256", b"255", b"2560", b"0", b""])
    elif kind == 3:  # a part of a byte order mark, or more than one
        ls[0] = rng.choice([BOM[:1], BOM[:2], BOM, BOM + BOM, BOM[1:]]) + ls[0]
    elif kind == 4:  # a long line: blanks, digits or zeros by the thousand
        fill = rng.choice([b" ", b"\t", b"0", b"9", b"1 "]) * rng.randrange(1000, 70000)
        ls[i] = rng.choice([fill + ls[i], ls[i] + fill, fill])
    elif kind == 5:  # blank lines among or after the entries
        for _ in range(rng.randrange(1, 4)):
            ls.insert(rng.randrange(3, len(ls) + 1), rng.choice(BLANKS))
    elif kind == 6:  # mixed line ends
        pass
    elif kind == 7:  # a number at or past the edge
        nums = ls[i].split(b" ")
        nums[rng.randrange(len(nums))] = rng.choice([b"255", b"256", b"0255", b"999", b"1000"])
        ls[i] = b" ".join(nums)
    else:  # the header lines themselves changed a little
        k = rng.randrange(2)
        j = rng.randrange(len(ls[k]) + 1)
        ls[k] = ls[k][:j] + rng.choice(SIGNS) + ls[k][j:]
    ends = [rng.choice([b"\n", b"\r\n", b"\r\n", b"\n"]) for _ in ls]
    data = b"".join(ln + e for ln, e in zip(ls, ends))
    # a CR as the very last byte, or no line end at all at the end
    return rng.choice([data, data[:-1], data[:-1] + b"\r", data + b"\r", data[:-2] if
                       data.endswith(b"\r\n") else data])


def texts(count, rng):
    """count texts: every cut of one short text, then the rest at random."""
    small = text(bytes(range(0, 256)) * 3)
    small = BOM + small.replace(b"\n", b"\r\n", 40)
    for end in range(0, len(small) + 1, max(1, len(small) // 500)):
        yield small[:end]
        count -= 1
    for _ in range(count):
        pick = rng.random()
        if pick < 0.5:
            yield mutate(rng, random_text(rng))
        elif pick < 0.9:
            yield open_point(rng)
        else:
            yield mutate(rng, open_point(rng))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--count", type=int, default=100000)
    ap.add_argument("--seed", type=int, default=random.randrange(1 << 32))
    ap.add_argument("old")
    ap.add_argument("new")
    a = ap.parse_args()
    rng = random.Random(a.seed)
    folder = tempfile.mkdtemp(prefix="tesspal-differential-")

    def one(job):
        n, data = job
        path = os.path.join(folder, "t%d.txt" % n)
        with open(path, "wb") as f:
            f.write(data)
        runs = [subprocess.run([prog, path], stdin=subprocess.DEVNULL, capture_output=True)
                for prog in (a.old, a.new)]
        os.unlink(path)
        got = [(r.stdout, r.stderr.replace(path.encode(), b"PATH"), r.returncode)
               for r in runs]
        return n, data, got[0], got[1]

    ran = differ = accepted = 0
    seen = {}
    try:
        with ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
            for n, data, old, new in pool.map(one, enumerate(texts(a.count, rng)), chunksize=64):
                ran += 1
                accepted += old[2] == 0
                key = re.sub(rb"[0-9]+", b"N", old[1].split(b":")[-1]) if old[2] \
                    else b"accepted"
                seen[key] = seen.get(key, 0) + 1
                if old != new:
                    differ += 1
                    if differ <= 10:
                        print("DIFFER text %d: %r" % (n, data[:300]))
                        print("  old: %r" % (old[1:],))
                        print("  new: %r" % (new[1:],))
    finally:
        shutil.rmtree(folder)
    for key, k in sorted(seen.items(), key=lambda kv: -kv[1]):
        print("%7d %s" % (k, key.decode(errors="replace").strip()))
    print("seed %d: %d texts, %d accepted, %d differ" % (a.seed, ran, accepted, differ))
    sys.exit(1 if differ else 0)


if __name__ == "__main__":
    main()
