#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Black-box tests for tesspal.

Each case runs the built program as a user would: a real process in a
fresh folder, with real input files, and compares its standard output,
standard error and exit status byte for byte with what the case expects.
The expected palette text is built here, from the input bytes, never
taken from the program.

usage: tesspal_test.py GROUP|all [--windows] [--valgrind] [--wasi]
                       -- COMMAND...

all runs every group but the Windows-only flush, one after another, with
one count at the end.  COMMAND starts the program; an emulator such as
wine, qemu or node may stand first.  --windows expects CR LF line ends,
skips the names that Windows forbids (double quotes) and those that
differ only in case, and applies harness.py's rules for wine's own
faults.  --wasi skips the cases that a WebAssembly build under node
cannot pass: a closed stdout, which node's WASI does not report, and an
empty path, which wasi-libc reads as ".".  Each skipped case is reported with its reason.
--valgrind runs every case under memcheck, found on PATH as the tests
start, and fails a case on any memory error, leak or file left open at
exit; with no valgrind on PATH the group is skipped (status 77).
"""

import os
import re

import harness


# --- fixtures -------------------------------------------------------------

ZEROS = bytes(768)
ONES = b"\xff" * 768
GREY = bytes(i for i in range(256) for _ in range(3))
HIGH = bytes(range(128, 256)) * 6
# every entry different in each of its three components
ORDER = bytes(c for i in range(256) for c in (i, 255 - i, (i * 7) % 256))
# bytes that a text-mode read would turn into line ends or end of file
TRAPS = b"\r\n\x1a" * 256
CRLF_MIX = (b"\x1a\r\n\r\n" + bytes(range(27))) * 24
LONGER = GREY + b"\r\n\x1a" + bytes(range(256)) * 4


def text(raw):
    """The palette text for the first 768 bytes of raw."""
    lines = [b"Tessimar Palette File", b"0100", b"256"]
    lines += [b"%d %d %d" % tuple(raw[i:i + 3]) for i in range(0, 768, 3)]
    return b"".join(line + b"\n" for line in lines)


# the start of a known palette, written out by hand
LITERAL_IN = b"\x01\x02\x03\x0d\x0a\x1a\x80\xff\x00" + bytes(759)
LITERAL_OUT = (b"Tessimar Palette File\n0100\n256\n"
               b"1 2 3\n13 10 26\n128 255 0\n" + b"0 0 0\n" * 253)

READ_FAIL = b"Unable to read palette.\n"
WRITE_FAIL = b"Unable to write palette text.\n"
USAGE = b"Usage: tesspal <raw-palette-file>\n"


def open_fail(path):
    return b"Unable to open palette file: '" + path + b"'\n"


P = {b"p.raw": GREY}  # the usual input file
NATIVE = "native"  # names Windows forbids, and case-sensitive names
SKIPS = {NATIVE: "Windows forbids such a name, or folds its case"}

NANDU = "ñandú.raw".encode()
MIXED = "палітра 日本 😀.raw".encode()  # Cyrillic, CJK and an emoji
MACRON_A = "ā.raw".encode()  # a code page's best fit for it is a.raw
MISSING_U8 = "ñ 😀.raw".encode()

# group, name, arguments, files in the folder, stdout, expected stdout,
# expected stderr, status[, NATIVE, harness.CLOSED or harness.EMPTY]
CASES = [
    ("convert", "all zero", [b"p.raw"], {b"p.raw": ZEROS}, "pipe", text(ZEROS), b"", 0),
    ("convert", "all 0xFF is 255", [b"p.raw"], {b"p.raw": ONES}, "pipe", text(ONES), b"", 0),
    ("convert", "grey ramp", [b"p.raw"], P, "pipe", text(GREY), b"", 0),
    ("convert", "known first lines", [b"p.raw"], {b"p.raw": LITERAL_IN}, "pipe", LITERAL_OUT, b"", 0),
    ("convert", "component order", [b"p.raw"], {b"p.raw": ORDER}, "pipe", text(ORDER), b"", 0),
    ("convert", "bytes 0x80 and up", [b"p.raw"], {b"p.raw": HIGH}, "pipe", text(HIGH), b"", 0),
    ("convert", "CR LF and ^Z are data", [b"p.raw"], {b"p.raw": TRAPS}, "pipe", text(TRAPS), b"", 0),
    ("convert", "CR LF ^Z mixed", [b"p.raw"], {b"p.raw": CRLF_MIX}, "pipe", text(CRLF_MIX), b"", 0),
    ("convert", "769 bytes", [b"p.raw"], {b"p.raw": GREY + b"\x07"}, "pipe", text(GREY), b"", 0),
    ("convert", "longer file", [b"p.raw"], {b"p.raw": LONGER}, "pipe", text(GREY), b"", 0),
    ("convert", "extra arguments", [b"p.raw", b"x.raw", b"--help"], P, "pipe", text(GREY), b"", 0),
    ("convert", "--help is a file", [b"--help"], {b"--help": ORDER}, "pipe", text(ORDER), b"", 0),

    ("fail", "no argument", [], P, "pipe", b"", USAGE, 1),
    ("fail", "missing file", [b"nope.raw"], P, "pipe", b"", open_fail(b"nope.raw"), 1),
    ("fail", "no extension added", [b"p"], P, "pipe", b"", open_fail(b"p"), 1),
    ("fail", "empty path", [b""], P, "pipe", b"", open_fail(b""), 1, harness.EMPTY),
    ("fail", "--help is a path", [b"--help"], P, "pipe", b"", open_fail(b"--help"), 1),
    ("fail", "first argument only", [b"nope.raw", b"p.raw"], P, "pipe", b"", open_fail(b"nope.raw"), 1),
    ("fail", "empty file", [b"p.raw"], {b"p.raw": b""}, "pipe", b"", READ_FAIL, 1),
    ("fail", "1 byte", [b"p.raw"], {b"p.raw": b"\x01"}, "pipe", b"", READ_FAIL, 1),
    ("fail", "100 bytes", [b"p.raw"], {b"p.raw": GREY[:100]}, "pipe", b"", READ_FAIL, 1),
    ("fail", "767 bytes", [b"p.raw"], {b"p.raw": GREY[:767]}, "pipe", b"", READ_FAIL, 1),

    ("paths", "spaces", [b"my palette.raw"], {b"my palette.raw": ORDER}, "pipe", text(ORDER), b"", 0),
    ("paths", "single quotes", [b"it's.raw"], {b"it's.raw": ORDER}, "pipe", text(ORDER), b"", 0),
    ("paths", "subfolder", [b"sub dir/p.raw"], {b"sub dir/p.raw": ORDER}, "pipe", text(ORDER), b"", 0),
    ("paths", "case kept", [b"P.RAW"], P, "pipe", b"", open_fail(b"P.RAW"), 1, NATIVE),
    ("paths", "missing with spaces", [b"no such/x y.raw"], P, "pipe", b"", open_fail(b"no such/x y.raw"), 1),
    ("paths", "missing with quotes", [b"it's 'q'.raw"], P, "pipe", b"", open_fail(b"it's 'q'.raw"), 1),
    ("paths", "percent signs", [b"100% %s %n.raw"], P, "pipe", b"", open_fail(b"100% %s %n.raw"), 1),
    ("paths", "double quotes", [b'say "hi".raw'], {b'say "hi".raw': ORDER}, "pipe", text(ORDER), b"", 0, NATIVE),
    ("paths", "missing double quotes", [b'no "q".raw'], P, "pipe", b"", open_fail(b'no "q".raw'), 1, NATIVE),
    # names are UTF-8 bytes, handed on and opened as they are, never a
    # look-alike in some code page
    ("paths", "non-ASCII", [NANDU], {NANDU: ORDER}, "pipe", text(ORDER), b"", 0),
    ("paths", "beyond any code page", [MIXED], {MIXED: ORDER}, "pipe", text(ORDER), b"", 0),
    ("paths", "no look-alike opened", [MACRON_A], {b"a.raw": ORDER}, "pipe", b"", open_fail(MACRON_A), 1),
    ("paths", "missing non-ASCII", [MISSING_U8], P, "pipe", b"", open_fail(MISSING_U8), 1),

    ("stdout", "full disk", [b"p.raw"], P, "full", b"", WRITE_FAIL, 1),
    ("stdout", "closed", [b"p.raw"], P, "closed", b"", WRITE_FAIL, 1, harness.CLOSED),
    ("stdout", "read failure, full disk", [b"p.raw"], {b"p.raw": b"x"}, "full", b"", READ_FAIL, 1),
    ("stdout", "open failure, closed", [b"nope.raw"], P, "closed", b"", open_fail(b"nope.raw"), 1),
]

# --- the groups -----------------------------------------------------------


def table(runner, group, tally):
    harness.table(runner, tally, [("%s: %s" % (group, c[1]),) + c[2:] for c in CASES
                                  if c[0] == group], skip=SKIPS if runner.windows else {})


ENTRY = re.compile(rb"(0|[1-9][0-9]{0,2}) (0|[1-9][0-9]{0,2}) (0|[1-9][0-9]{0,2})")


def parse(output, nl):
    """The 768 palette bytes read back from palette text, or None."""
    lines = output.split(nl)
    if len(lines) != 260 or lines[-1] != b"":
        return None
    if lines[:3] != [b"Tessimar Palette File", b"0100", b"256"]:
        return None
    raw = bytearray()
    for line in lines[3:259]:
        m = ENTRY.fullmatch(line)
        if not m:
            return None
        for n in m.groups():
            if int(n) > 255:
                return None
            raw.append(int(n))
    return bytes(raw)


def roundtrip(runner, _group, tally):
    """Random inputs of random lengths: the output, parsed back, must give
    the first 768 bytes; a shorter input must be the read failure."""
    seed, rng = harness.seeded()
    count = int(os.environ.get("TESSPAL_ROUNDTRIPS", 20 if runner.valgrind else 200))
    nl = b"\r\n" if runner.windows else b"\n"
    before = tally.failed
    for i in range(count):
        # lengths cluster about 768, where the faults are
        size = rng.choice([rng.randrange(0, 2000), rng.randrange(760, 777)])
        data = bytes(rng.getrandbits(8) for _ in range(size))
        if size < 768:
            def good(got):
                return got == (b"", READ_FAIL.replace(b"\n", nl), 1)
        else:
            def good(got):
                return got[1:] == (b"", 0) and parse(got[0], nl) == data[:768]
        verdict, got, notes = runner.attempt([b"in.raw"], {b"in.raw": data}, "pipe", good)
        harness.random_case(tally, verdict, "roundtrip %d: %d bytes" % (i, size), got, notes)
    harness.random_group(tally, before, "roundtrip: %d random inputs" % count, seed)


FLUSHED = [
    ("usage", [], P, "pipe", USAGE),
    ("open", [b"nope.raw"], P, "pipe", open_fail(b"nope.raw")),
    ("read", [b"p.raw"], {b"p.raw": GREY[:100]}, "pipe", READ_FAIL),
    ("write", [b"p.raw"], P, "full", WRITE_FAIL),
]


def flush(runner, _group, tally):
    harness.flush(runner, tally, FLUSHED)


GROUPS = {"convert": table, "fail": table, "paths": table, "stdout": table,
          "roundtrip": roundtrip, "flush": flush}
# what "all" runs, one group after another: the groups for every platform
ALL = ["convert", "fail", "paths", "stdout", "roundtrip"]


def run_group(runner, group, tally, _options):
    GROUPS[group](runner, group, tally)


if __name__ == "__main__":
    harness.main(__doc__, GROUPS, ALL, run_group)
