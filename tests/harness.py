# SPDX-License-Identifier: MIT
"""What the black-box tests share: running a program as a user does, in a
fresh folder with real files, and judging its standard output, standard
error and exit status; the Windows rules for wine's own faults; valgrind
memcheck; and the count of a run's cases.

Under --windows the program runs under wine, which now and then fails a
process itself.  Every case runs with wine's error channel on and its
other channels off (the ctest environment sets WINEDEBUG=-all,err+all),
and wine's records are taken out of stderr before the program's stderr is
judged.  A case that is wrong, and whose run shows that wine failed (an
err: record, the dynamic loader's assertion, a line from wine or
wineserver, or status 1 with nothing at all on stderr, a state the
programs never leave), is run once more with wine's warnings on too.
What wine says is printed, and if that run is right in full the case
counts as a wine fault, not a failure.  Any other mismatch fails at once.
"""

import argparse
import os
import pty
import random
import re
import select
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77  # the status that tells ctest a test was skipped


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


# --- wine's own faults ------------------------------------------------------

# wine's debug records, with or without the NNNN: thread prefix (and a
# process prefix before it), such as
#   0594:warn:virtual:free_ranges_insert_view range ... is already mapped
#   err:virtual:virtual_alloc_first_teb wine: failed to map the shared ...
WINE_RECORD = re.compile(rb"^(?:[0-9a-f]{4}:){0,2}(?:err|warn|fixme|trace):"
                         rb"[a-z_][a-z0-9_]*:[^\n]*\n?", re.M)
# wine failed the process, not the program: an error record, or wine's
# own crash report, such as the dynamic loader's assertion as wine's
# process ends, or an error from wine's start
WINE_FAILED = re.compile(rb"^((?:[0-9a-f]{4}:){0,2}err:[a-z_]|Inconsistency detected by ld\.so|"
                         rb"wine: |wine client error|wineserver: )", re.M)
# wine's channels for a second run: errors and warnings.  It starts with
# -all, as every WINEDEBUG here does: otherwise Debian's wine command
# prints its "wine32 is missing" hint on stderr.
WINE_TALKS = "-all,err+all,warn+all"


def wine_fault(got):
    _out, err, status = got
    return (status == 1 and err == b"") or bool(WINE_FAILED.search(err))


def without_wine(got):
    out, err, status = got
    return out, WINE_RECORD.sub(b"", err), status


def describe(got):
    """What a run gave, for a failure report: the length and the last
    bytes of stdout, stderr and the status."""
    if got is None:
        return "no run"
    out, err, status = got
    return "stdout %d bytes%s, stderr %d bytes %.300r, status %r" % (
        len(out), ", ending %r" % out[-48:] if out else "", len(err), err[-300:], status)


# --- running a program ------------------------------------------------------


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


def drain(fd):
    """Whatever can be read from fd now."""
    data = b""
    while select.select([fd], [], [], 0.2)[0]:
        try:
            chunk = os.read(fd, 4096)
        except OSError:  # the other end is closed
            break
        if not chunk:
            break
        data += chunk
    return data


class NoTerminal(Exception):
    """This machine gives no pseudo-terminal, as in a chroot without
    /dev/pts."""


class Link:
    """A symbolic link to target, as a file of a case's folder."""

    def __init__(self, target):
        self.target = target


class HardLink:
    """A second name of the case's file target, made after it."""

    def __init__(self, target):
        self.target = target


class Runner:
    """Runs COMMAND (an emulator such as wine or qemu may stand first).
    With collect set, each run leaves in tree what its folder holds when
    the program has ended: {name: bytes}, a folder's name ending in /.
    With stdin set, the program reads those bytes on standard input."""

    def __init__(self, command, windows, valgrind, wasi=False):
        self.command = [os.fsencode(c) for c in command]
        self.windows = windows
        self.valgrind = valgrind
        self.wasi = wasi
        self.collect = False
        self.tree = {}
        self.stdin = None  # bytes for standard input, or None: /dev/null
        self.before_run = None  # called with the case's folder, before it runs

    def nl(self, data):
        """data with the platform's line ends."""
        return data.replace(b"\n", b"\r\n") if self.windows else data

    def run(self, args, files, stdout="pipe", env=None):
        """Run the program in a new folder holding files, with env added
        to the environment; return (stdout, stderr, status) or raise
        AssertionError for a memcheck finding.  stdout is "pipe", "full"
        (/dev/full), "closed", "null" (/dev/null) or "pty" (a terminal;
        what reaches it is returned as stdout)."""
        folder = tempfile.mkdtemp(prefix="tesspal-test-")
        master = None
        try:
            for name, data in files.items():
                path = os.path.join(os.fsencode(folder), name)
                if data is None:  # a folder
                    os.makedirs(path, exist_ok=True)
                    continue
                if isinstance(data, Link):
                    os.symlink(data.target, path)
                    continue
                if isinstance(data, HardLink):
                    os.link(os.path.join(os.fsencode(folder), data.target), path)
                    continue
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as f:
                    f.write(data)
            if self.before_run:
                self.before_run(folder)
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
            elif stdout == "null":
                out = open(os.devnull, "wb")
            elif stdout == "closed":
                out, pre = None, lambda: os.close(1)
            elif stdout == "pty":
                try:
                    master, out = pty.openpty()
                except OSError as e:
                    raise NoTerminal(str(e)) from e
            try:
                p = subprocess.run(cmd, cwd=folder, input=self.stdin,
                                   stdin=None if self.stdin is not None else subprocess.DEVNULL, stdout=out, stderr=subprocess.PIPE,
                                   env=dict(os.environ, **(env or {})),
                                   preexec_fn=pre, pass_fds=keep, timeout=120)
            finally:
                if stdout in ("full", "null"):
                    out.close()
                elif stdout == "pty":
                    os.close(out)
                if keep:
                    log_f.close()
            written = drain(master) if master is not None else p.stdout or b""
            if self.collect:
                self.tree = {}
                top = os.fsencode(folder)
                for root, dirs, names in os.walk(top):
                    for d in dirs:
                        self.tree[os.path.relpath(os.path.join(root, d), top) + b"/"] = None
                    for n in names:
                        at = os.path.join(root, n)
                        if at != os.fsencode(log):
                            with open(at, "rb") as f:
                                self.tree[os.path.relpath(at, top)] = f.read()
            if self.valgrind:
                memcheck_findings(log)
            return written, p.stderr, p.returncode
        finally:
            if master is not None:
                os.close(master)
            shutil.rmtree(folder)

    def attempt(self, args, files, stdout, good):
        """Run a case and judge what it gave with good((stdout, stderr,
        status)).  Return (verdict, what the run gave, notes): "ok",
        "fail", or "wine" for a case that wine failed and that was right
        on its second run."""
        try:
            raw = self.run(args, files, stdout)
        except AssertionError as e:
            return "fail", None, [str(e)]
        got = without_wine(raw) if self.windows else raw
        if good(got):
            return "ok", got, []
        if not (self.windows and wine_fault(raw)):
            return "fail", got, []
        notes = ["first run: " + describe(raw),
                 "running it again with WINEDEBUG=" + WINE_TALKS]
        again = self.run(args, files, stdout, {"WINEDEBUG": WINE_TALKS})
        said = WINE_RECORD.findall(again[1])
        notes.append("wine said:" + ("".join("\n    " + r.decode(errors="replace").rstrip()
                                              for r in said[:40]) or " nothing"))
        again = without_wine(again)
        if good(again):
            return "wine", again, notes
        notes.append("second run: " + describe(again))
        return "fail", again, notes


# --- counting and reporting -------------------------------------------------


class Tally:
    """The count of a run's cases, and its last line."""

    def __init__(self, windows):
        self.windows = windows
        self.ran = self.failed = self.wine = self.skipped = 0

    def add(self, verdict):
        self.ran += 1
        self.failed += verdict == "fail"
        self.wine += verdict == "wine"

    def last_line(self):
        line = "%d passed, %d failed" % (self.ran - self.failed - self.wine, self.failed)
        if self.skipped:
            line += ", %d skipped" % self.skipped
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


def seeded():
    """A seed and its generator for a random group: TESSPAL_SEED, to repeat
    a run, or a new one."""
    seed = int(os.environ.get("TESSPAL_SEED", random.randrange(1 << 32)))
    return seed, random.Random(seed)


def random_case(tally, verdict, label, got, notes):
    """Count a case of a random group, and report it unless it passed."""
    tally.add(verdict)
    if verdict != "ok":
        report(verdict, label, notes)
        if verdict == "fail" and not notes:
            print("  got:  " + describe(got))


def random_group(tally, failed_before, what, seed):
    """The last line of a random group."""
    print("%s %s, seed %d (set TESSPAL_SEED to repeat)"
          % ("FAIL" if tally.failed > failed_before else "ok  ", what, seed))


# What a WebAssembly build cannot be shown under node: a closed stdout,
# since node opens /dev/null on a standard stream it starts without
CLOSED = "closed"
# an empty path, which wasi-libc reads as ".", the current folder
EMPTY = "empty"
WASI_SKIPS = {CLOSED: "node's WASI does not report a closed stdout",
              EMPTY: "wasi-libc reads an empty path as \".\", the current folder"}


def skipped(tally, label, flags, skip):
    """Whether a case with flags cannot run here, by skip, a dict of flags
    and their reasons: if so, it is counted and reported as skipped."""
    reasons = [skip[flag] for flag in flags if flag in skip]
    if reasons:
        tally.skipped += 1
        print("skip %s: %s" % (label, reasons[0]))
    return bool(reasons)


def table(runner, tally, cases, skip=None, binary=False):
    """Run a table of (label, arguments, files, stdout, expected stdout,
    expected stderr, status[, flag...]) cases; those with a flag in skip,
    a dict of flags and the reasons they cannot run here, are reported as
    skipped.  The expected text is given with LF line ends; with binary,
    the expected stdout is bytes that no platform changes."""
    skip = dict(skip or {}, **(WASI_SKIPS if runner.wasi else {}))
    for case in cases:
        label, args, files, stdout, out, err, status = case[:7]
        if skipped(tally, label, case[7:], skip):
            continue
        want = (out if binary else runner.nl(out), runner.nl(err), status)
        try:
            verdict, got, notes = runner.attempt(args, files, stdout, lambda got: got == want)
        except NoTerminal as e:
            tally.skipped += 1
            print("skip %s: no pseudo-terminal here (%s)" % (label, e))
            continue
        tally.add(verdict)
        report(verdict, label, notes, want, got)


# wine's trace of msvcrt, which it writes to the same stderr as the program
MSVCRT_TRACE = "-all,trace+msvcrt"
TRACE_RECORD = re.compile(rb"[0-9a-f]{4}:(?:[0-9a-f]{4}:)?trace:[^\n]*\n")
EXIT_RECORD = re.compile(rb"[0-9a-f]{4}:(?:[0-9a-f]{4}:)?trace:msvcrt:exit \(1\)\n")


def flush(runner, tally, cases):
    """Under wine, with msvcrt's trace on the program's stderr: each
    failure message of cases, (name, arguments, files, stdout, message),
    stands whole before msvcrt's exit(1), so that it never waits for the
    flush as the C runtime is unloaded."""
    for name, args, files, stdout, message in cases:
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


def main(doc, groups, every, run_group):
    """The command line of a test script: GROUP|all [--windows]
    [--valgrind] [--wasi] [--tesspal PATH] -- COMMAND...; runs
    run_group(runner, group, tally, options) for the group, or for each of
    every."""
    ap = argparse.ArgumentParser(description=doc.splitlines()[0])
    ap.add_argument("group", choices=sorted(groups) + ["all"])
    ap.add_argument("--windows", action="store_true")
    ap.add_argument("--valgrind", action="store_true")
    ap.add_argument("--wasi", action="store_true")
    ap.add_argument("--tesspal", help="tesspal, for a group that runs it too")
    ap.add_argument("command", nargs="+")
    a = ap.parse_args()
    valgrind = None
    if a.valgrind:
        valgrind = shutil.which("valgrind")
        if not valgrind:
            print("SKIP: valgrind is not on PATH (install it to run the memcheck tests)")
            sys.exit(SKIPPED)
    runner = Runner(a.command, a.windows, valgrind, a.wasi)
    tally = Tally(a.windows)
    for group in every if a.group == "all" else [a.group]:
        run_group(runner, group, tally, a)
    print(tally.last_line())
    sys.exit(1 if tally.failed or not tally.ran else 0)
