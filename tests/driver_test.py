#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Tests the Windows rules of the black-box tests (harness.py) themselves:
runs tesspal_test.py's groups with --windows against faulty_wine.py,
which stands in for wine running the program and injects faults.  A
fault of the program (a wrong message, wrong bytes, a wrong status, a
failure reported as success) fails at once with no second run; wine's
own failures (its start-up fault, status 1 with nothing on stderr, the
dynamic loader's assertion) get one second run with wine's warnings on,
and count as wine faults when that run is right.

usage: driver_test.py TESSPAL
"""
import json
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
from harness import WINE_TALKS, Checks  # noqa: E402

tesspal = os.path.abspath(sys.argv[1])
checks = Checks()


# as ctest sets it for the Windows tests
WINEDEBUG = "-all,err+all"


def group(name, plan, winedebug=WINEDEBUG):
    """Run a group of tesspal_test.py on the faulty stand-in; return its
    status, its output, and the WINEDEBUG of each run it made."""
    with tempfile.TemporaryDirectory(prefix="tesspal-driver-") as tmp:
        log = os.path.join(tmp, "runs")
        open(log, "w").close()
        env = dict(os.environ, FAULTY_LOG=log, FAULTY_PLAN=json.dumps(plan),
                   TESSPAL_ROUNDTRIPS="5", WINEDEBUG=winedebug)
        p = subprocess.run([sys.executable, os.path.join(here, "tesspal_test.py"), name,
                            "--windows",
                            "--", sys.executable, os.path.join(here, "faulty_wine.py"), tesspal],
                           env=env, capture_output=True, text=True, timeout=300)
        with open(log) as f:
            runs = f.read().splitlines()
    return p.returncode, p.stdout + p.stderr, runs


clean = {}
for name in ("convert", "fail", "roundtrip"):
    status, out, runs = group(name, {})
    clean[name] = len(runs)
    check_good = status == 0 and out.endswith(" passed, 0 failed, 0 wine faults\n")
    checks.check("%s: no fault, no second run" % name,
                 check_good and set(runs) == {WINEDEBUG}, out[-600:])

# name, group, plan, status, second run, what the output holds[, WINEDEBUG]
CASES = [
    ("a wrong message fails at once", "fail", {"1": "message"}, 1, False,
     ["FAIL fail: no argument", "Unable to read the palette.", "1 failed, 0 wine faults"]),
    ("wrong bytes fail at once", "convert", {"1": "bytes"}, 1, False,
     ["FAIL convert: all zero", "stdout 1826 bytes, ending", "1 failed, 0 wine faults"]),
    ("a wrong status fails at once", "fail", {"2": "status"}, 1, False,
     ["FAIL fail: missing file", "status 2", "1 failed, 0 wine faults"]),
    ("status 1, silent: wine's fault", "convert", {"1": "silent"}, 0, True,
     ["WINE convert: all zero", "first run: stdout 913 bytes", "a warning, as wine gives",
      "0 failed, 1 wine fault\n"]),
    ("the loader's assertion: wine's fault", "fail", {"3": "ldso"}, 0, True,
     ["WINE fail: no extension added", "Inconsistency detected by ld.so", "0 failed, 1 wine fault\n"]),
    ("a roundtrip: wine's fault", "roundtrip", {"4": "silent"}, 0, True,
     ["WINE roundtrip 3:", "0 failed, 1 wine fault\n"]),
    ("a second run that fails fails", "convert", {"1": "silent", "2": "silent"}, 1, True,
     ["FAIL convert: all zero", "second run: stdout 913 bytes", "1 failed, 0 wine faults"]),
    ("a second run with another fault fails", "fail", {"3": "ldso", "4": "message"}, 1, True,
     ["FAIL fail: no extension added", "1 failed, 0 wine faults"]),
    ("wine's start-up fault, named on its err channel", "convert", {"2": "startup"}, 0, True,
     ["WINE convert: all 0xFF is 255", "failed to map the shared user data",
      "a warning, as wine gives", "0 failed, 1 wine fault\n"]),
    ("wine's start-up fault in a failing case", "fail", {"5": "startup"}, 0, True,
     ["WINE fail: --help is a path", "failed to map the shared user data", "0 failed, 1 wine fault\n"]),
    ("wine's start-up fault, every channel off", "roundtrip", {"3": "startup"}, 0, True,
     ["WINE roundtrip 2:", "stderr 0 bytes", "0 failed, 1 wine fault\n"], "-all"),
    ("a start-up fault twice fails", "fail", {"2": "startup", "3": "startup"}, 1, True,
     ["FAIL fail: missing file", "1 failed, 0 wine faults"]),
    ("wine's records on a right run are taken out", "fail", {"2": "records"}, 0, False,
     ["ok   fail: missing file", "10 passed, 0 failed, 0 wine faults"]),
    ("a failure reported as success fails at once", "fail", {"6": "success"}, 1, False,
     ["FAIL fail: first argument only", "status 0", "1 failed, 0 wine faults"]),
]

for name, grp, plan, want_status, again, says, *winedebug in CASES:
    status, out, runs = group(grp, plan, *winedebug)
    want_runs = clean[grp] + again
    missing = [s for s in says if s not in out]
    # the second run comes straight after the first faulty one
    first = min(int(run) for run in plan)
    rerun_ok = not again or runs[first] == WINE_TALKS
    checks.check(name, status == want_status and len(runs) == want_runs and rerun_ok
                 and not missing,
                 "status %r (want %r), %d runs (want %d), WINEDEBUG %r, missing %r\n%s"
                 % (status, want_status, len(runs), want_runs, runs, missing, out[-1200:]))

checks.finish()
