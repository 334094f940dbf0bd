#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Black-box tests for untesspal.

Each case runs the built program as a user would, in a fresh folder with
real files, and compares its standard output, standard error and exit
status byte for byte with what the case expects.  The expected bytes are
the palette the test built the text from; the expected messages are
written out here.

usage: untesspal_test.py GROUP|all [--windows] [--valgrind] [--wasi]
                         [--tesspal TESSPAL] -- COMMAND...

all runs every group but the Windows-only flush.  roundtrip runs tesspal
too, TESSPAL with COMMAND's emulator before it, and is left out of all
without --tesspal.  fuzz judges mutated texts against a reader of the
grammar written here; TESSPAL_SEED repeats a run of roundtrip or fuzz,
and TESSPAL_ROUNDTRIPS and TESSPAL_FUZZ set their counts.  --windows,
--valgrind and --wasi are as for tesspal_test.py.
"""

import os
import re
import sys

import harness
from harness import report
from tesspal_test import HIGH, ONES, ORDER, TRAPS, ZEROS, text

USAGE = b"Usage: untesspal <palette-text-file>\n"
READ_FAIL = b"Unable to read palette text.\n"
WRITE_FAIL = b"Unable to write raw palette.\n"
TERMINAL = b"Will not write a raw palette to a terminal.\n"
NOT_TEXT = b"not Tessimar palette text"
VERSION = b"unknown version: expected 0100"
COUNT = b"the count must be 256"
ENTRY = b"expected three numbers from 0 to 255"
MORE = b"more than 256 entries"
NATIVE = "native"  # Windows opens no folder as a file
SKIPS = {NATIVE: "Windows opens no folder as a file"}


def ends(n):
    return b"the text ends after %d of 256 entries" % n


def open_fail(path):
    return b"Unable to open palette text file: '" + path + b"'\n"


def at(line, what, path=b"p.txt"):
    return b"%s:%d: %s\n" % (path, line, what)


def lines(raw):
    """The lines of the palette text for raw, without line ends."""
    return text(raw).split(b"\n")[:-1]


def joined(ls, nl=b"\n", last=True):
    return nl.join(ls) + (nl if last else b"")


def edit(data, n, line):
    """The text data with its line n (1-based) replaced by line."""
    ls = data.split(b"\n")
    ls[n - 1] = line
    return b"\n".join(ls)


T = text(ORDER)
BOM = b"\xef\xbb\xbf"
# every line with blanks around and between its numbers, and zeros before
SPACED = joined([b"  Tessimar Palette File\t", b"\t0100 ", b" 0256 "]
                + [b" \t%03d \t %d\t0%d  " % tuple(ORDER[i:i + 3]) for i in range(0, 768, 3)])
ALPHA = joined(lines(ORDER)[:3] + [ln + b" %d" % (i * 37 % 256)
                                   for i, ln in enumerate(lines(ORDER)[3:])])
MIXED_ENDS = b"".join(ln + (b"\r\n" if i % 3 else b"\n") for i, ln in enumerate(lines(ORDER)))
NANDU = "ñandú.txt".encode()
SPACES = b"my palette.txt"


def p(data):
    return {b"p.txt": data}


# label, arguments, files, stdout, expected stdout, expected stderr, status
ACCEPT = [
    ("tesspal's text", ORDER),
    ("all zero", ZEROS),
    ("all 255", ONES),
    ("bytes 0x80 and up", HIGH),
    ("CR, LF and ^Z bytes", TRAPS),
]
ACCEPT = [("accept: " + name, [b"p.txt"], p(text(raw)), "pipe", raw, b"", 0)
          for name, raw in ACCEPT] + [
    ("accept: " + name, [b"p.txt"], p(data), "pipe", ORDER, b"", 0) for name, data in [
        ("CR LF line ends", T.replace(b"\n", b"\r\n")),
        ("LF and CR LF mixed", MIXED_ENDS),
        ("no line end at the end", T[:-1]),
        ("CR LF, no LF at the end", T.replace(b"\n", b"\r\n")[:-1]),
        ("a byte order mark", BOM + T),
        ("a byte order mark and CR LF", BOM + T.replace(b"\n", b"\r\n")),
        ("blanks and leading zeros", SPACED),
        ("a fourth number, alpha, dropped", ALPHA),
        ("alpha 255 and 0", edit(edit(T, 4, b"0 255 0 255"), 5, b"1 254 7 0")),
        ("blank lines after the last entry", T + b"\n \t\n\r\n\n"),
        ("a blank last line without a line end", T + b"  "),
        ("zeros without end", edit(T, 4, b"0000000000000000000000000000 0255 00")),
    ]] + [
    ("accept: extra arguments", [b"p.txt", b"x.txt", b"--help"], p(T), "pipe", ORDER, b"", 0),
    ("accept: --help is a file", [b"--help"], {b"--help": T}, "pipe", ORDER, b"", 0),
    ("accept: a path with spaces", [SPACES], {SPACES: T}, "pipe", ORDER, b"", 0),
    ("accept: a non-ASCII path", [NANDU], {NANDU: T}, "pipe", ORDER, b"", 0),
]

HEAD = lines(ORDER)[:3]
REJECT = [
    ("an empty file", b"", 1, NOT_TEXT),
    ("raw bytes", ORDER, 1, NOT_TEXT),
    ("another header", edit(T, 1, b"JASC-PAL"), 1, NOT_TEXT),
    ("the header in capitals", edit(T, 1, b"TESSIMAR PALETTE FILE"), 1, NOT_TEXT),
    ("two spaces in the header", edit(T, 1, b"Tessimar  Palette File"), 1, NOT_TEXT),
    ("the header and more", edit(T, 1, b"Tessimar Palette File 2"), 1, NOT_TEXT),
    ("two byte order marks", BOM + BOM + T, 1, NOT_TEXT),
    ("part of a byte order mark", BOM[:2] + T, 1, NOT_TEXT),
    ("CR line ends alone", T.replace(b"\n", b"\r"), 1, NOT_TEXT),
    ("the header alone", HEAD[0] + b"\n", 2, VERSION),
    ("the header alone, no line end", HEAD[0], 2, VERSION),
    ("version 0200", edit(T, 2, b"0200"), 2, VERSION),
    ("version 100", edit(T, 2, b"100"), 2, VERSION),
    ("a byte order mark on line 2", edit(T, 2, BOM + b"0100"), 2, VERSION),
    ("no count", joined(HEAD[:2]), 3, COUNT),
    ("no count, no line end", BOM + joined(HEAD[:2], last=False), 3, COUNT),
    ("count 255", edit(T, 3, b"255"), 3, COUNT),
    ("count 16", edit(T, 3, b"16"), 3, COUNT),
    ("count 2560", edit(T, 3, b"2560"), 3, COUNT),
    # 256 more than 2 to the 16 and to the 32, which a count kept in 16
    # or 32 bits would wrap to 256
    ("count 65792", edit(T, 3, b"65792"), 3, COUNT),
    ("count 4294967552", edit(T, 3, b"4294967552"), 3, COUNT),
    ("count +256", edit(T, 3, b"+256"), 3, COUNT),
    ("count 256 256", edit(T, 3, b"256 256"), 3, COUNT),
    ("256 is no 0", edit(T, 4, b"256 0 0"), 4, ENTRY),
    ("a number over 255", edit(T, 100, b"1 2 300"), 100, ENTRY),
    ("a very long number", edit(T, 100, b"1 2 " + b"9" * 40), 100, ENTRY),
    ("2 to the 32 is no 0", edit(T, 100, b"4294967296 0 0"), 100, ENTRY),
    ("alpha over 255", edit(T, 7, b"1 2 3 256"), 7, ENTRY),
    ("a minus sign", edit(T, 8, b"1 -2 3"), 8, ENTRY),
    ("a plus sign", edit(T, 9, b"+1 2 3"), 9, ENTRY),
    ("commas", edit(T, 10, b"1,2,3"), 10, ENTRY),
    ("a letter", edit(T, 11, b"1 2 3a"), 11, ENTRY),
    ("hexadecimal", edit(T, 12, b"0x10 2 3"), 12, ENTRY),
    ("a decimal point", edit(T, 13, b"1.0 2 3"), 13, ENTRY),
    ("two numbers", edit(T, 14, b"1 2"), 14, ENTRY),
    ("five numbers", edit(T, 15, b"1 2 3 4 5"), 15, ENTRY),
    ("a NUL byte", edit(T, 16, b"1 2\x00 3"), 16, ENTRY),
    ("a CR inside a line", edit(T, 17, b"1 2\r3"), 17, ENTRY),
    ("CR CR LF", edit(T, 18, b"1 2 3\r\r"), 18, ENTRY),
    ("a blank line among the entries", edit(T, 20, b" \t"), 20, ENTRY),
    ("two blank lines among the entries",
     joined(lines(ORDER)[:30] + [b"", b""] + lines(ORDER)[30:]), 31, ENTRY),
    ("no entries", joined(HEAD), 4, ends(0)),
    ("no entries, no line end", joined(HEAD, last=False), 4, ends(0)),
    ("255 entries", joined(lines(ORDER)[:-1]), 259, ends(255)),
    ("255 entries, no line end", joined(lines(ORDER)[:-1], last=False), 259, ends(255)),
    ("100 entries and blank lines", joined(lines(ORDER)[:103] + [b"", b"  "]), 104, ends(100)),
    ("257 entries", T + b"1 2 3\n", 260, MORE),
    ("257 entries after a blank line", T + b"\n\n1 2 3\n", 262, MORE),
    ("text after the last entry", T + b"\nthe end\n", 261, MORE),
    ("a second palette", T + T, 260, MORE),
]
REJECT = [("reject: " + name, [b"p.txt"], p(data), "pipe", b"", at(line, what), 1)
          for name, data, line, what in REJECT] + [
    ("reject: the path as typed", [SPACES], {SPACES: T[:-7]}, "pipe", b"",
     at(259, ENTRY, SPACES), 1),
    ("reject: a non-ASCII path", [NANDU], {NANDU: b""}, "pipe", b"", at(1, NOT_TEXT, NANDU), 1),
    ("reject: a subfolder", [b"sub/p.txt"], {b"sub/p.txt": T + b"x"}, "pipe", b"",
     at(260, MORE, b"sub/p.txt"), 1),
]

FAIL = [
    ("fail: no argument", [], p(T), "pipe", b"", USAGE, 1),
    ("fail: missing file", [b"nope.txt"], p(T), "pipe", b"", open_fail(b"nope.txt"), 1),
    ("fail: no extension added", [b"p"], p(T), "pipe", b"", open_fail(b"p"), 1),
    ("fail: empty path", [b""], p(T), "pipe", b"", open_fail(b""), 1, harness.EMPTY),
    ("fail: percent signs", [b"100% %s %n"], p(T), "pipe", b"", open_fail(b"100% %s %n"), 1),
    ("fail: missing non-ASCII", [NANDU], p(T), "pipe", b"", open_fail(NANDU), 1),
    ("fail: first argument only", [b"nope.txt", b"p.txt"], p(T), "pipe", b"",
     open_fail(b"nope.txt"), 1),
    # a folder opens on Linux, and reading it fails
    ("fail: a folder", [b"sub"], {b"sub": None}, "pipe", b"", READ_FAIL, 1, NATIVE),
]

STDOUT = [
    ("stdout: full disk", [b"p.txt"], p(T), "full", b"", WRITE_FAIL, 1),
    ("stdout: closed", [b"p.txt"], p(T), "closed", b"", WRITE_FAIL, 1, harness.CLOSED),
    ("stdout: /dev/null is no terminal", [b"p.txt"], p(T), "null", b"", b"", 0),
    ("stdout: a terminal", [b"p.txt"], p(T), "pty", b"", TERMINAL, 1),
    ("stdout: a terminal, with no file", [b"nope.txt"], p(T), "pty", b"", TERMINAL, 1),
    ("stdout: a terminal, usage first", [], p(T), "pty", b"", USAGE, 1),
    ("stdout: a bad text, full disk", [b"p.txt"], p(b"x"), "full", b"", at(1, NOT_TEXT), 1),
    ("stdout: open failure, closed", [b"nope.txt"], p(T), "closed", b"",
     open_fail(b"nope.txt"), 1),
]

TABLES = {"accept": ACCEPT, "reject": REJECT, "fail": FAIL, "stdout": STDOUT}


def table(runner, group, tally, _options):
    harness.table(runner, tally, TABLES[group], skip=SKIPS if runner.windows else {},
                  binary=True)


# --- the grammar, read here -------------------------------------------------

NUMBER = rb"[0-9]+"
ENTRY_LINE = re.compile(rb"[ \t]*(%s)[ \t]+(%s)[ \t]+(%s)(?:[ \t]+(%s))?[ \t]*"
                        % (NUMBER, NUMBER, NUMBER, NUMBER))
COUNT_LINE = re.compile(rb"[ \t]*0*256[ \t]*")


def read(data):
    """What untesspal must make of data: (768 bytes, None) or (None,
    (line, message))."""
    if data.startswith(BOM):
        data = data[3:]
    ls = data.split(b"\n")
    if ls[-1] == b"":  # the text ended with a line end
        ls.pop()
    ls = [ln[:-1] if ln.endswith(b"\r") else ln for ln in ls]

    def blank(ln):
        return ln.strip(b" \t") == b""

    def line(i):
        return ls[i] if i < len(ls) else b""

    if line(0).strip(b" \t") != b"Tessimar Palette File":
        return None, (1, NOT_TEXT)
    if line(1).strip(b" \t") != b"0100":
        return None, (2, VERSION)
    if not COUNT_LINE.fullmatch(line(2)):
        return None, (3, COUNT)
    raw = bytearray()
    for i in range(3, len(ls)):
        n = len(raw) // 3
        if n == 256:
            if not blank(ls[i]):
                return None, (i + 1, MORE)
        elif blank(ls[i]):
            # entries stand on consecutive lines: blank lines may only end it
            if all(blank(rest) for rest in ls[i:]):
                return None, (i + 1, ends(n))
            return None, (i + 1, ENTRY)
        else:
            m = ENTRY_LINE.fullmatch(ls[i])
            if not m or any(int(g) > 255 for g in m.groups() if g is not None):
                return None, (i + 1, ENTRY)
            raw += bytes(int(g) for g in m.groups()[:3])
    if len(raw) < 768:
        return None, (max(len(ls), 3) + 1, ends(len(raw) // 3))
    return bytes(raw), None


def check_reader():
    """The reader here agrees with the tables above."""
    for label, _args, files, _stdout, out, err, status in ACCEPT + REJECT:
        (data,) = files.values()
        raw, fault = read(data)
        if label.startswith("accept"):
            assert status == 1 or raw == out, label
        elif fault is not None:
            assert b"%d: %s\n" % fault == err.split(b":", 1)[1], (label, fault)


SIGNS = [b"-", b"+", b" ", b"\t", b"\r", b"\r\n", b"\n", b"0", b"9", b"5", b"25", b"256",
         b",", b"x", BOM, b"\x00", b"\x1a", b"\xff"]


def mutate(rng, data):
    """data with a few random faults, some of them harmless."""
    data = bytearray(data)
    for _ in range(rng.choice([1, 1, 1, 2, 3])):
        kind = rng.randrange(7)
        pos = rng.randrange(len(data) + 1)
        if kind == 0 and data:  # flip a bit
            pos = min(pos, len(data) - 1)
            data[pos] ^= 1 << rng.randrange(8)
        elif kind == 1:  # insert something
            data[pos:pos] = rng.choice(SIGNS)
        elif kind == 2 and data:  # delete a few bytes
            del data[pos:pos + rng.randrange(1, 4)]
        elif kind in (3, 4):  # drop or repeat a line
            ls = bytes(data).split(b"\n")
            i = rng.randrange(len(ls))
            if kind == 3:
                del ls[i]
            else:
                ls.insert(i, ls[i])
            data = bytearray(b"\n".join(ls))
        elif kind == 5:  # blanks, zeros or alpha on a line
            ls = bytes(data).split(b"\n")
            i = rng.randrange(len(ls))
            ls[i] = rng.choice([b" ", b"\t", b"0", b"00"]) + ls[i] + \
                rng.choice([b" ", b"\t", b" 255", b" 0", b"\r", b" 1 2"])
            data = bytearray(b"\n".join(ls))
        else:  # cut the text short
            data = data[:pos]
    return bytes(data)


def random_text(rng):
    raw = bytes(rng.getrandbits(8) for _ in range(768))
    data = text(raw)
    if rng.random() < 0.3:
        data = data.replace(b"\n", b"\r\n")
    if rng.random() < 0.2:
        data = BOM + data
    return data


def fuzz(runner, _group, tally, _options):
    """Mutated texts, each judged against read(): the raw palette where it
    accepts, else one message naming the same line, and never a crash, a
    hang or part of a palette."""
    check_reader()
    seed, rng = harness.seeded()
    count = int(os.environ.get("TESSPAL_FUZZ", 30 if runner.valgrind else 300))
    before = tally.failed
    accepted = 0
    for i in range(count):
        data = mutate(rng, random_text(rng))
        raw, fault = read(data)
        want = (raw, b"", 0) if raw is not None else (b"", runner.nl(at(*fault)), 1)
        accepted += raw is not None
        verdict, got, notes = runner.attempt([b"p.txt"], p(data), "pipe", lambda g: g == want)
        tally.add(verdict)
        if verdict != "ok":
            report(verdict, "fuzz %d: %d bytes" % (i, len(data)), notes, want, got)
            if verdict == "fail":
                print("  the text: %r" % data[:200])
    harness.random_group(tally, before, "fuzz: %d mutated texts, %d of them accepted"
                         % (count, accepted), seed)


def roundtrip(runner, _group, tally, options):
    """Random raw palettes, CR, LF, ^Z and ESC bytes among them, through
    tesspal and back: untesspal gives the first 768 bytes."""
    tesspal = harness.Runner(runner.command[:-1] + [os.fsencode(options.tesspal)],
                             runner.windows, None)
    seed, rng = harness.seeded()
    count = int(os.environ.get("TESSPAL_ROUNDTRIPS", 20 if runner.valgrind else 100))
    before = tally.failed
    for i in range(count):
        size = rng.choice([768, rng.randrange(768, 2000)])
        data = bytes(rng.choice([rng.getrandbits(8), 10, 13, 26, 27]) for _ in range(size))
        verdict, got, notes = tesspal.attempt([b"in.raw"], {b"in.raw": data}, "pipe",
                                              lambda g: g[1:] == (b"", 0) and g[0] != b"")
        if verdict != "fail":
            first = verdict
            verdict, got, notes = runner.attempt([b"in.pal"], {b"in.pal": got[0]}, "pipe",
                                                 lambda g: g == (data[:768], b"", 0))
            if verdict == "ok":
                verdict = first
        harness.random_case(tally, verdict, "roundtrip %d: %d bytes" % (i, size), got, notes)
    harness.random_group(tally, before, "roundtrip: %d random palettes" % count, seed)


FLUSHED = [
    ("usage", [], p(T), "pipe", USAGE),
    ("open", [b"nope.txt"], p(T), "pipe", open_fail(b"nope.txt")),
    ("a fault in the text", [b"p.txt"], p(T[:-7]), "pipe", at(259, ENTRY)),
    ("write", [b"p.txt"], p(T), "full", WRITE_FAIL),
]


def flush(runner, _group, tally, _options):
    harness.flush(runner, tally, FLUSHED)


GROUPS = {"accept": table, "reject": table, "fail": table, "stdout": table,
          "roundtrip": roundtrip, "fuzz": fuzz, "flush": flush}
ALL = ["accept", "reject", "fail", "stdout", "fuzz", "roundtrip"]


def run_group(runner, group, tally, options):
    if group == "roundtrip" and not options.tesspal:
        if options.group == "all":
            print("skip roundtrip: no --tesspal given")
            return
        sys.exit("roundtrip needs --tesspal")
    GROUPS[group](runner, group, tally, options)


if __name__ == "__main__":
    harness.main(__doc__, GROUPS, ALL, run_group)
