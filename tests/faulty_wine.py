#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Stands in for wine running the program, for driver_test.py: runs the
native program, gives its output Windows' CR LF line ends, and on the runs
that a plan names does what wine or a faulty program would do instead.

usage: faulty_wine.py PROGRAM ARGS...

FAULTY_LOG names a file that gets one line per run: the run's WINEDEBUG.
FAULTY_PLAN is JSON, {"RUN": "FAULT", ...}, RUN counting runs from 1:
  message  another message on stderr
  bytes    one byte of stdout changed
  status   status 2
  silent   status 1, nothing on stderr, half of stdout: wine's flake
  ldso     the dynamic loader's assertion after the output, status 127
  startup  wine's start-up fault: status 1, no stdout, and wine's error
           record when its err channel is on
  success  status 0 and nothing on stderr, whatever the program said
  records  the program's own output, with two of wine's records in its
           stderr, one with a thread prefix and one without
As Debian's wine command does, a run prints the "wine32 is missing" hint
unless WINEDEBUG starts with -all (or holds ,-all or err-all).  A run with
wine's warnings on (WINEDEBUG holding warn+all) says something first, as
wine does.
"""
import json
import os
import subprocess
import sys

HINT = (b"it looks like wine32 is missing, you should install it.\n"
        b"multiarch needs to be enabled first.  as root, please\n"
        b"execute \"dpkg --add-architecture i386 && apt-get update &&\n"
        b"apt-get install wine32:i386\"\n")
STARTUP = (b"err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: "
           b"c0000018\n")
LDSO = (b"Inconsistency detected by ld.so: dl-fini.c: 87: _dl_fini: "
        b"Assertion `ns != LM_ID_BASE || i == nloaded' failed!\n")

winedebug = os.environ.get("WINEDEBUG", "")
with open(os.environ["FAULTY_LOG"], "a") as log:
    log.write(winedebug + "\n")
with open(os.environ["FAULTY_LOG"]) as log:
    run = str(len(log.readlines()))
fault = json.loads(os.environ.get("FAULTY_PLAN", "{}")).get(run)

p = subprocess.run(sys.argv[1:], stdin=subprocess.DEVNULL, capture_output=True)
out = p.stdout.replace(b"\n", b"\r\n")
err = p.stderr.replace(b"\n", b"\r\n")
status = p.returncode
if "warn+all" in winedebug:
    err = b"0024:warn:faulty:a warning, as wine gives\n" + err
if fault == "message":
    err = b"Unable to read the palette.\r\n"
elif fault == "bytes":
    out = out[:-3] + bytes([out[-3] ^ 1]) + out[-2:]
elif fault == "status":
    status = 2
elif fault == "silent":
    out, err, status = out[:len(out) // 2], b"", 1
elif fault == "ldso":
    err, status = err + LDSO, 127
elif fault == "startup":
    err_channel = "err+all" in winedebug or not (winedebug.startswith("-all")
                                                 or "err-all" in winedebug)
    out, err, status = b"", STARTUP if err_channel else b"", 1
elif fault == "records":
    err = (b"0030:fixme:faulty:a record wine writes now and then\n" + err
           + b"err:faulty:stand_in an error that harmed nothing\n")
elif fault == "success":
    err, status = b"", 0
if not (winedebug.startswith("-all") or ",-all" in winedebug or "err-all" in winedebug):
    err = HINT + err
sys.stdout.buffer.write(out)
sys.stdout.flush()
sys.stderr.buffer.write(err)
sys.stderr.flush()
sys.exit(status)
