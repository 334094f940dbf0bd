#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Black-box tests for tesspal.

Each case runs the built program as a user would: a real process in a
fresh folder, with real input files, and compares its standard output,
standard error and exit status byte for byte with what the case expects.
The expected palette text is built here, from the input bytes, never
taken from the program.

usage: cli_test.py GROUP|all [--windows] [--valgrind] -- COMMAND...

all runs every group but the Windows-only flush, one after another, with
one count at the end.  COMMAND starts the program; an emulator such as wine or qemu may stand
first.  --windows expects CR LF line ends and leaves out the names that
Windows forbids (double quotes) and those that differ only in case.
--valgrind runs every case under memcheck, found on PATH as the tests
start, and fails a case on any memory error, leak or file left open at
exit; with no valgrind on PATH the group is skipped (status 77).

Under --windows the program runs under wine, which now and then fails a
process itself: it ends with status 1 and nothing on stderr, a state the
program never leaves, or prints its own crash report.  Such a case, and
only such a case, is run once more with wine's error and warning
channels on; what wine says is printed, and if the second run is right
in full the case counts as a wine fault, not a failure.  Any other
mismatch fails at once.
"""

import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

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

NANDU = "ñandú.raw".encode()
MIXED = "палітра 日本 😀.raw".encode()  # Cyrillic, CJK and an emoji
MACRON_A = "ā.raw".encode()  # a code page's best fit for it is a.raw
MISSING_U8 = "ñ 😀.raw".encode()

# group, name, arguments, files in the folder, stdout, expected stdout,
# expected stderr, status[, NATIVE]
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
    ("fail", "empty path", [b""], P, "pipe", b"", open_fail(b""), 1),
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
    ("stdout", "closed", [b"p.raw"], P, "closed", b"", WRITE_FAIL, 1),
    ("stdout", "read failure, full disk", [b"p.raw"], {b"p.raw": b"x"}, "full", b"", READ_FAIL, 1),
    ("stdout", "open failure, closed", [b"nope.raw"], P, "closed", b"", open_fail(b"nope.raw"), 1),
]

class Checks:
    """A run of named checks for the scripts beside this one: an ok or FAIL
    line for each, a count at the end, and status 1 if any failed."""

    def __init__(self):
        self.ran = self.failed = 0

    def check(self, name, good, detail=""):
        self.ran += 1
        print("%s %s" % ("ok  " if good else "FAIL", name))
        if not good:
            self.failed += 1
            print("  " + str(detail)[:1500])

    def finish(self):
        print("%d passed, %d failed" % (self.ran - self.failed, self.failed))
        sys.exit(1 if self.failed else 0)


# --- running the program --------------------------------------------------


class Runner:
    def __init__(self, command, windows, valgrind):
        self.command = [os.fsencode(c) for c in command]
        self.windows = windows
        self.valgrind = valgrind

    def nl(self, data):
        """data with the platform's line ends."""
        return data.replace(b"\n", b"\r\n") if self.windows else data

    def run(self, args, files, stdout="pipe", env=None):
        """Run the program in a new folder holding files, with env added
        to the environment; return (stdout, stderr, status) or raise
        AssertionError for a memcheck finding."""
        folder = tempfile.mkdtemp(prefix="tesspal-test-")
        try:
            for name, data in files.items():
                path = os.path.join(os.fsencode(folder), name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as f:
                    f.write(data)
            log = os.path.join(folder, "memcheck.log")
            cmd, keep = self.command + args, ()
            if self.valgrind:
                # an inherited descriptor, not --log-file: that would take
                # the lowest free one, which is 1 when stdout is closed
                log_f = open(log, "wb")
                keep = (log_f.fileno(),)
                cmd = [self.valgrind, "--log-fd=%d" % keep[0], "--leak-check=full",
                       "--show-leak-kinds=all", "--track-fds=yes"] + cmd
            out, pre = subprocess.PIPE, None
            if stdout == "full":
                out = open("/dev/full", "wb")
            elif stdout == "closed":
                out, pre = None, lambda: os.close(1)
            try:
                p = subprocess.run(cmd, cwd=folder, stdin=subprocess.DEVNULL,
                                   stdout=out, stderr=subprocess.PIPE,
                                   env=dict(os.environ, **(env or {})),
                                   preexec_fn=pre, pass_fds=keep, timeout=120)
            finally:
                if stdout == "full":
                    out.close()
                if keep:
                    log_f.close()
            if self.valgrind:
                memcheck_findings(log)
            return p.stdout or b"", p.stderr, p.returncode
        finally:
            shutil.rmtree(folder)

    def attempt(self, args, files, stdout, good):
        """Run a case and judge what it gave with good((stdout, stderr,
        status)).  Return (verdict, what the run gave, notes): "ok",
        "fail", or "wine" for a case that wine failed and that was right
        on its second run."""
        try:
            got = self.run(args, files, stdout)
        except AssertionError as e:
            return "fail", None, [str(e)]
        if good(got):
            return "ok", got, []
        if not (self.windows and wine_fault(got)):
            return "fail", got, []
        notes = ["first run: " + describe(got),
                 "running it again with WINEDEBUG=" + WINE_TALKS]
        again = self.run(args, files, stdout, {"WINEDEBUG": WINE_TALKS})
        said = WINE_RECORD.findall(again[1])
        notes.append("wine said:" + ("".join("\n    " + r.decode(errors="replace").rstrip()
                                              for r in said[:40]) or " nothing"))
        again = (again[0], WINE_RECORD.sub(b"", again[1]), again[2])
        if good(again):
            return "wine", got, notes
        notes.append("second run: " + describe(again))
        return "fail", again, notes


# wine failed the process, not the program: status 1 with nothing on
# stderr (each of the program's status 1 paths writes a message first),
# or wine's own crash report, such as the dynamic loader's assertion as
# wine's process ends, or an error from wine's start
WINE_CRASH = re.compile(rb"^(Inconsistency detected by ld\.so|wine: |wine client error|"
                        rb"wineserver: )", re.M)
# wine's debug channels, for a second run: errors and warnings
WINE_TALKS = "err+all,warn+all"
WINE_RECORD = re.compile(rb"[0-9a-f]{4}:(?:[0-9a-f]{4}:)?(?:err|warn|fixme|trace):[^\n]*\n")


def wine_fault(got):
    _out, err, status = got
    return (status == 1 and err == b"") or bool(WINE_CRASH.search(err))


def describe(got):
    """What a run gave, for a failure report: the length and the last
    bytes of stdout, stderr and the status."""
    if got is None:
        return "no run"
    out, err, status = got
    return "stdout %d bytes%s, stderr %d bytes %.300r, status %r" % (
        len(out), ", ending %r" % out[-48:] if out else "", len(err), err[-300:], status)


def memcheck_findings(log):
    with open(log, errors="replace") as f:
        report = f.read()
    problems = []
    if "ERROR SUMMARY: 0 errors" not in report:
        problems.append("memory errors")
    if "All heap blocks were freed" not in report:
        problems.append("heap blocks in use at exit")
    for fd, what in re.findall(r"Open file descriptor (\d+): ?(.*)", report):
        if int(fd) > 2 and what.strip() != log:
            problems.append("descriptor %s open at exit (%s)" % (fd, what))
    if problems:
        raise AssertionError("memcheck: " + ", ".join(problems) + "\n" + report)


# --- the groups -----------------------------------------------------------


class Tally:
    """The count of a group's cases, and its last line."""

    def __init__(self, windows):
        self.windows = windows
        self.ran = self.failed = self.wine = 0

    def add(self, verdict):
        self.ran += 1
        self.failed += verdict == "fail"
        self.wine += verdict == "wine"

    def last_line(self):
        line = "%d passed, %d failed" % (self.ran - self.failed - self.wine, self.failed)
        if self.windows:
            line += ", %d wine fault%s" % (self.wine, "" if self.wine == 1 else "s")
        return line


def report(verdict, label, notes, want=None, got=None):
    print({"ok": "ok  ", "fail": "FAIL", "wine": "WINE"}[verdict], label)
    if verdict == "fail" and want is not None:
        print("  want: " + describe(want))
        print("  got:  " + describe(got))
    for note in notes:
        print("  " + note)


def table(runner, group, tally):
    for case in CASES:
        g, name, args, files, stdout, out, err, status = case[:8]
        if g != group or (runner.windows and NATIVE in case[8:]):
            continue
        want = (runner.nl(out), runner.nl(err), status)
        verdict, got, notes = runner.attempt(args, files, stdout, lambda got: got == want)
        tally.add(verdict)
        report(verdict, "%s: %s" % (group, name), notes, want, got)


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
    seed = int(os.environ.get("TESSPAL_SEED", random.randrange(1 << 32)))
    count = int(os.environ.get("TESSPAL_ROUNDTRIPS", 20 if runner.valgrind else 200))
    rng = random.Random(seed)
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
        tally.add(verdict)
        if verdict != "ok":
            report(verdict, "roundtrip %d: %d bytes" % (i, size), notes)
            if verdict == "fail" and not notes:
                print("  got:  " + describe(got))
    print("%s roundtrip: %d random inputs, seed %d (set TESSPAL_SEED to repeat)"
          % ("FAIL" if tally.failed > before else "ok  ", count, seed))


# wine's trace of msvcrt, which it writes to the same stderr as the program
MSVCRT_TRACE = "-all,trace+msvcrt"
TRACE_RECORD = re.compile(rb"[0-9a-f]{4}:(?:[0-9a-f]{4}:)?trace:[^\n]*\n")
EXIT_RECORD = re.compile(rb"[0-9a-f]{4}:(?:[0-9a-f]{4}:)?trace:msvcrt:exit \(1\)\n")
FLUSHED = [
    ("usage", [], P, "pipe", USAGE),
    ("open", [b"nope.raw"], P, "pipe", open_fail(b"nope.raw")),
    ("read", [b"p.raw"], {b"p.raw": GREY[:100]}, "pipe", READ_FAIL),
    ("write", [b"p.raw"], P, "full", WRITE_FAIL),
]


def flush(runner, _group, tally):
    """Under wine, with msvcrt's trace on the program's stderr: each
    failure message stands whole before msvcrt's exit(1), so that it
    never waits for the flush as the C runtime is unloaded."""
    for name, args, files, stdout, message in FLUSHED:
        out, err, status = runner.run(args, files, stdout, {"WINEDEBUG": MSVCRT_TRACE})
        if b":trace:msvcrt:" not in err:
            print("SKIP: this wine writes no msvcrt trace (WINEDEBUG=%s)" % MSVCRT_TRACE)
            sys.exit(SKIPPED)
        # a message written a byte at a time stands between trace
        # records: take them out before comparing
        parts = EXIT_RECORD.split(err, 1)
        before = TRACE_RECORD.sub(b"", parts[0])
        after = TRACE_RECORD.sub(b"", parts[1]) if len(parts) == 2 else None
        verdict = "ok" if (out, before, after, status) == (b"", runner.nl(message), b"", 1) \
            else "fail"
        tally.add(verdict)
        report(verdict, "flush: %s message before exit(1)" % name, [] if verdict == "ok" else [
            "stdout %d bytes, status %r" % (len(out), status),
            "before exit(1): %r" % before[-300:],
            "after exit(1): %r" % (after[-300:] if after is not None else "no exit(1) record")])


SKIPPED = 77  # the status that tells ctest a test was skipped

GROUPS = {"convert": table, "fail": table, "paths": table, "stdout": table,
          "roundtrip": roundtrip, "flush": flush}
# what "all" runs, one group after another: the groups for every platform
ALL = ["convert", "fail", "paths", "stdout", "roundtrip"]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("group", choices=sorted(GROUPS) + ["all"])
    ap.add_argument("--windows", action="store_true")
    ap.add_argument("--valgrind", action="store_true")
    ap.add_argument("command", nargs="+")
    a = ap.parse_args()
    valgrind = None
    if a.valgrind:
        valgrind = shutil.which("valgrind")
        if not valgrind:
            print("SKIP: valgrind is not on PATH (install it to run the memcheck tests)")
            sys.exit(SKIPPED)
    runner = Runner(a.command, a.windows, valgrind)
    tally = Tally(a.windows)
    for group in ALL if a.group == "all" else [a.group]:
        GROUPS[group](runner, group, tally)
    print(tally.last_line())
    sys.exit(1 if tally.failed or not tally.ran else 0)


if __name__ == "__main__":
    main()
