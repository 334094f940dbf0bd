#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the shell commands that README.md and the man pages give, taken
from those files as they stand, and checks what they print and leave
behind: batch conversion, 6-bit palettes, palettes from other programs
and going back to raw, with the built tesspal and untesspal first on
PATH; or, with --windows, the cmd.exe commands for Windows, under wine,
with tesspal.exe and a stand-in for the other program beside them.

usage: docs_test.py SOURCE_DIR TESSPAL UNTESSPAL PALCONV
       docs_test.py --windows SOURCE_DIR TESSPAL_EXE OTHER_PROGRAM_EXE
"""
import gzip
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Checks  # noqa: E402
from tesspal_test import GREY, ORDER, READ_FAIL, TRAPS, ZEROS, text  # noqa: E402

windows = sys.argv[1:2] == ["--windows"]
args = sys.argv[2:] if windows else sys.argv[1:]
src, tesspal = args[0], os.path.abspath(args[1])
programs = [tesspal] if windows else [tesspal, os.path.abspath(args[2]), os.path.abspath(args[3])]
checks = Checks()
check = checks.check


def read(*path):
    with open(os.path.join(src, *path), encoding="utf-8") as f:
        return f.read()


# the files whose shell commands are run here
DOCS = ("README.md", "CONTRIBUTING.md")
BLOCK = r"^```(sh|bash|bat)\n(.*?)^```$"
used = set()


def blocks():
    """(file, fence, text) of every command block in DOCS."""
    return [(doc, fence, text) for doc in DOCS
            for fence, text in re.findall(BLOCK, read(doc), re.S | re.M)]


def commands(first, fence="sh", page="tesspal.1", whole=False):
    """The command that starts with the lines first (or, with whole, is
    first and nothing more), as README.md or this guide gives it in one
    block fenced as fence; with a page, the man page gives it in an .EX
    block too, and the two must be the same."""
    mine = [(doc, text) for doc, f, text in blocks()
            if f == fence and (text == first + "\n" if whole else text.startswith(first))]
    if len(mine) != 1:
        raise SystemExit("FAIL: %s do not give one command starting %r: %r"
                         % (" and ".join(DOCS), first, mine))
    used.add(mine[0])
    if page is None:
        return mine[0][1]
    troff = {r"\(aq": "'", r"\(dq": '"', r"\-": "-", r"\e": "\\"}
    found = [re.sub(r"\\\(aq|\\\(dq|\\-|\\e", lambda m: troff[m.group()], b)
             for b in re.findall(r"^\.EX\n(.*?)^\.EE$", read("doc", page), re.S | re.M)]
    found = [b for b in found if (b == first + "\n" if whole else b.startswith(first))]
    if found != [mine[0][1]]:
        raise SystemExit("FAIL: %s and doc/%s do not each give one and the same command "
                         "starting %r:\n%r\n%r" % (mine[0][0], page, first, mine[0][1], found))
    return mine[0][1]


# the command blocks that need what no test here has, and where each runs
ELSEWHERE = [
    ("sudo tar -C /usr/local", "tests/old_root.sh, as written, in a Debian 11 root"),
    ("git clone URL tesspal", "by hand on a fresh Debian; URL is a placeholder"),
    ("scripts/run ", "the scripts: by hand on a fresh Debian; CI runs scripts/test, "
                     "check, package and verify-packages"),
    ("other-program > palette.raw", "docs.windows, under wine"),
    ("git clone https://github.com/open-watcom", "by hand: Open Watcom's build, which CI has not"),
    ("export WATCOM=", "by hand, and scripts/dos after it: CI has no DOS compiler"),
    ("mkdir -p build/dos/16", "scripts/dos, as written, where Open Watcom is: CI has no DOS compiler"),
    ("scripts/fuzz 14400", "by hand, for hours; CI runs scripts/fuzz 60"),
]


def all_run():
    """Every command block of DOCS is run here or named in ELSEWHERE."""
    left = [(doc, text.splitlines()[0]) for doc, _fence, text in blocks()
            if (doc, text) not in used and not any(text.startswith(p) for p, _ in ELSEWHERE)]
    check("every command of %s is run" % " and ".join(DOCS), not left,
          "commands no test runs: %r" % left)


def run(cmd, files, shell=("sh", "-c"), env=None):
    """Run cmd with shell in a new folder holding files; return (status,
    stdout, stderr, {name: bytes} of every file left there)."""
    folder = tempfile.mkdtemp(prefix="tesspal-docs-")
    try:
        for name, data in files.items():
            path = os.path.join(folder, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
            if name.endswith(".py"):  # a script, to run as it is
                os.chmod(path, 0o755)
        env = dict(os.environ, **(env or {}))
        env["PATH"] = os.pathsep.join(os.path.dirname(p) for p in programs) + os.pathsep \
            + env["PATH"]
        p = subprocess.run(list(shell) + [cmd], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=120)
        left = {}
        for here, _, names in os.walk(folder):
            for name in names:
                path = os.path.join(here, name)
                with open(path, "rb") as f:
                    left[os.path.relpath(path, folder)] = f.read()
        return p.returncode, p.stdout, p.stderr, left
    finally:
        shutil.rmtree(folder)


def gz(data):
    return gzip.compress(data, mtime=0)


def batch():
    cmd = commands("for f in palettes/*.raw; do")
    inputs = {
        "palettes/grey.raw": GREY,
        "palettes/order and space.raw": ORDER,
        "palettes/short.raw": GREY[:100],
        "palettes/empty.raw": b"",
        # earlier conversions: a stale one of a good input, a good one of
        # an input that is now broken
        "palettes/grey.pal": b"stale\n",
        "palettes/short.pal": text(ZEROS),
    }
    _status, _out, err, left = run(cmd, inputs)
    want = {name: data for name, data in inputs.items() if name.endswith(".raw")}
    want.update({"palettes/grey.pal": text(GREY), "palettes/order and space.pal": text(ORDER),
                 "palettes/short.pal": text(ZEROS)})
    check("batch: complete texts, the earlier good one kept, nothing else left",
          left == want, sorted((k, len(v)) for k, v in left.items()))
    check("batch: each failure named",
          b"failed: palettes/short.raw\n" in err and b"failed: palettes/empty.raw\n" in err
          and err.count(b"failed: ") == 2, err)


def six_bit():
    cmd = commands("tesspal title.raw > title.pal &&")
    six = bytes(i % 64 for i in range(768))
    # v * 255 / 63 rounded to the nearest whole number (63 is odd: no ties)
    scaled = bytes((v * 510 + 63) // 126 for v in six)
    check("known scaled values", [scaled[i] for i in (0, 1, 31, 32, 62, 63)]
          == [0, 4, 125, 130, 251, 255], list(scaled[:64]))

    status, _out, err, left = run(cmd, {"title.raw": six})
    check("6-bit: scaled to 0 to 255",
          (status, err, left.get("title8.pal")) == (0, b"", text(scaled)),
          (status, err, left.get("title8.pal", b"")[:200]))
    check("6-bit: the text as tesspal wrote it stays", left.get("title.pal") == text(six))

    status, _out, err, left = run(cmd, {"title.raw": GREY})
    check("not 6-bit: status 1 and a message", (status, err) == (1, b"not a 6-bit palette\n"),
          (status, err))

    status, _out, err, left = run(cmd, {})
    check("tesspal fails: status 1, and awk never runs",
          status == 1 and "title8.pal" not in left and b"Unable to open" in err,
          (status, err, left))


# three palettes, each unlike the others; TRAPS is CR, LF and ^Z bytes
PALETTES = [ORDER, GREY, TRAPS]
LUMP = b"".join(PALETTES)
CONVERTED = (0, text(TRAPS), b"")
SHORT = (1, b"", READ_FAIL)


def pipelines():
    """The commands for palettes from other programs: each prints the
    text of exactly the palette it names, and fewer than 768 bytes down
    the pipe is the read failure with nothing printed and nothing left."""
    cases = [
        ("stdin", commands("gunzip -c title.raw.gz | tesspal /dev/stdin"), ("sh", "-c"), [
            ("a palette", {"title.raw.gz": gz(TRAPS)}, CONVERTED),
            ("more than a palette", {"title.raw.gz": gz(TRAPS + GREY)}, CONVERTED),
            ("a short pipe", {"title.raw.gz": gz(TRAPS[:767])}, SHORT),
            ("an empty pipe", {"title.raw.gz": gz(b"")}, SHORT),
        ]),
        ("process substitution", commands("tesspal <(gunzip -c title.raw.gz)", "bash"),
         ("bash", "-c"), [
            ("a palette", {"title.raw.gz": gz(TRAPS)}, CONVERTED),
            ("a short pipe", {"title.raw.gz": gz(TRAPS[:100])}, SHORT),
        ]),
    ]
    for tool in ("tail", "dd"):
        cases.append(("palette k with " + tool, commands("k=2\n" + tool), ("sh", "-c"), [
            ("palette 2 of 3", {"lump.raw": LUMP}, CONVERTED),
            ("palette 2 of 3 and a part", {"lump.raw": LUMP + GREY[:100]}, CONVERTED),
            ("k past the end", {"lump.raw": LUMP[:2 * 768]}, SHORT),
            ("a short pipe", {"lump.raw": LUMP[:3 * 768 - 1]}, SHORT),
        ]))
    for what, cmd, shell, runs in cases:
        for name, files, want in runs:
            status, out, err, left = run(cmd, files, shell)
            check("%s: %s" % (what, name), (status, out, err) == want and left == files,
                  (status, len(out), out[-40:], err, sorted(left)))

    cmd = commands("f=lump.raw")
    stale = {"lump-1.pal": b"stale\n"}
    status, out, err, left = run(cmd, dict({"lump.raw": LUMP + GREY[:100]}, **stale))
    want = {"lump.raw": LUMP + GREY[:100]}
    want.update(("lump-%d.pal" % k, text(p)) for k, p in enumerate(PALETTES))
    check("lump: each palette to its own file, and nothing else left",
          (status, out, err, left) == (0, b"", b"", want),
          (status, out, err, sorted((k, len(v)) for k, v in left.items())))
    # a dd that stops short at palette 1, as a failing reader would: that
    # palette's earlier file stays, the others are made, and it is named
    with tempfile.TemporaryDirectory(prefix="tesspal-docs-dd-") as bin_dir:
        with open(os.path.join(bin_dir, "dd"), "w") as f:
            f.write('#!/bin/sh\ncase " $* " in *" skip=1 "*) exec head -c 100 lump.raw ;; esac\n'
                    'exec %s "$@"\n' % shutil.which("dd"))
        os.chmod(os.path.join(bin_dir, "dd"), 0o755)
        status, out, err, left = run(cmd, dict({"lump.raw": LUMP}, **stale),
                                     env={"PATH": bin_dir + os.pathsep + os.environ["PATH"]})
    want = dict({"lump.raw": LUMP, "lump-0.pal": text(ORDER), "lump-2.pal": text(TRAPS)}, **stale)
    check("lump: a palette that fails keeps its earlier file, and is named",
          (status, out, err, left) == (0, b"", READ_FAIL + b"failed: palette 1 of lump.raw\n",
                                       want),
          (status, out, err, sorted((k, len(v)) for k, v in left.items())))
    for name, lump in (("shorter than a palette", GREY[:767]), ("empty", b"")):
        status, out, err, left = run(cmd, {"lump.raw": lump})
        check("lump: %s, no file made" % name,
              (status, out, err, left) == (0, b"", b"", {"lump.raw": lump}),
              (status, out, err, sorted(left)))


# wine as the tests run it
WINE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wine.sh")


def on_windows(other_program):
    """The cmd.exe commands under wine: the other program's bytes reach
    tesspal.exe through cmd's >, and a failure keeps an earlier title.pal."""
    cmd = commands("other-program > palette.raw", "bat")
    bat = cmd.replace("\n", "\r\n").encode()
    crlf = text(TRAPS).replace(b"\n", b"\r\n")
    exes = {"tesspal.exe": open(tesspal, "rb").read(),
            "other-program.exe": open(other_program, "rb").read()}
    for name, data, earlier, status, err, pal in (
            ("a palette", TRAPS + b"\x00\x1a", None, 0, b"", crlf),
            ("a short palette", TRAPS[:767], None, 0, READ_FAIL, None),
            ("a short palette, an earlier title.pal", TRAPS[:100], b"earlier\r\n", 0, READ_FAIL,
             b"earlier\r\n")):
        files = dict(exes, **{"run.bat": bat, "source.raw": data})
        if earlier is not None:
            files["title.pal"] = earlier
        got = run("run.bat", files, (WINE, "cmd", "/c"), {"TESSPAL_STAND_IN": "source.raw"})
        want = dict(exes, **{"run.bat": bat, "source.raw": data})
        if pal is not None:
            want["title.pal"] = pal
        check("windows: %s" % name,
              (got[0], got[2], got[3]) == (status, err.replace(b"\n", b"\r\n"), want),
              (got[0], got[2], sorted((k, len(v)) for k, v in got[3].items())))


def simple():
    """The one-line commands: a conversion, the swatch, and the check of a
    download."""
    cmd = commands("tesspal title.raw > title.pal", whole=True)
    status, out, err, left = run(cmd, {"title.raw": ORDER})
    check("one conversion", (status, out, err, left.get("title.pal")) == (0, b"", b"", text(ORDER)),
          (status, out, err, sorted(left)))

    cmd = commands("tesspal title.raw | tools/swatch.py > title.svg", page=None)
    with open(os.path.join(src, "tools", "swatch.py"), "rb") as f:
        swatch = f.read()
    status, out, err, left = run(cmd, {"title.raw": ORDER, "tools/swatch.py": swatch})
    check("the swatch of a palette", status == 0 and err == b""
          and left.get("title.svg", b"").count(b"<rect") >= 256, (status, err, sorted(left)))

    cmd = commands("sha256sum -c --ignore-missing SHA256SUMS", page=None)
    zip_name = "tesspal-1.0.0-Windows-x86_64.zip"
    sums = "%s  tesspal_1.0.0_amd64.deb\n%s  %s\n" % (
        hashlib.sha256(b"deb").hexdigest(), hashlib.sha256(b"zip").hexdigest(), zip_name)
    status, out, err, _left = run(cmd, {"SHA256SUMS": sums.encode(), zip_name: b"zip"})
    check("checking one download", (status, out) == (0, b"%s: OK\n" % zip_name.encode()),
          (status, out, err))
    status, out, err, _left = run(cmd, {"SHA256SUMS": sums.encode(), zip_name: b"zap"})
    check("checking a damaged download", status == 1 and b"FAILED" in out, (status, out, err))


def back_to_raw():
    """untesspal's commands: one text, a folder of them, and a 6-bit
    palette from a text scaled to 0 to 255."""
    cmd = commands("untesspal title.pal > title.raw", page="untesspal.1", whole=True)
    status, out, err, left = run(cmd, {"title.pal": text(TRAPS)})
    check("untesspal: one text back to raw",
          (status, out, err, left.get("title.raw")) == (0, b"", b"", TRAPS),
          (status, out, err, sorted(left)))

    cmd = commands("for f in palettes/*.pal; do", page="untesspal.1")
    inputs = {
        "palettes/grey.pal": text(GREY),
        "palettes/order and space.pal": text(ORDER).replace(b"\n", b"\r\n"),
        "palettes/short.pal": text(GREY)[:-20],
        "palettes/empty.pal": b"",
        "palettes/grey.raw": b"stale",
        "palettes/short.raw": ZEROS,
    }
    status, _out, err, left = run(cmd, inputs)
    want = {name: data for name, data in inputs.items() if name.endswith(".pal")}
    want.update({"palettes/grey.raw": GREY, "palettes/order and space.raw": ORDER,
                 "palettes/short.raw": ZEROS})
    check("untesspal batch: complete palettes, the earlier good one kept, nothing else left",
          left == want, sorted((k, len(v)) for k, v in left.items()))
    check("untesspal batch: each failure named, with the line at fault",
          err == b"palettes/empty.pal:1: not Tessimar palette text\nfailed: palettes/empty.pal\n"
          b"palettes/short.pal:258: expected three numbers from 0 to 255\n"
          b"failed: palettes/short.pal\n", err)

    cmd = commands("awk '{ sub(/\\r$/, \"\") }", page="untesspal.1")
    six = bytes(i % 64 for i in range(768))
    scaled = bytes((v * 255 + 31) // 63 for v in six)  # as tesspal's 6-bit command scales
    alpha = text(scaled).split(b"\n")
    alpha[5] += b" 255"
    for name, title8 in (("LF", text(scaled)), ("CR LF", text(scaled).replace(b"\n", b"\r\n")),
                         ("alpha and blank lines", b"\n".join(alpha) + b"\n\n")):
        status, out, err, left = run(cmd, {"title8.pal": title8})
        check("6-bit back: %s" % name, (status, out, err, left.get("title.raw")) == (0, b"", b"", six),
              (status, out, err, left.get("title.raw", b"")[:20]))
    for name, line, want_err in (
            ("a sign", b"1 -2 3", b"/dev/stdin:10: expected three numbers from 0 to 255\n"),
            ("a number over 255", b"1 2 300", b"/dev/stdin:10: expected three numbers from 0 to 255\n"),
            ("a letter", b"1 2 x", b"/dev/stdin:10: expected three numbers from 0 to 255\n")):
        ls = text(scaled).split(b"\n")
        ls[9] = line
        status, out, err, left = run(cmd, {"title8.pal": b"\n".join(ls)})
        check("6-bit back: %s reaches untesspal" % name,
              (status, out, err, left.get("title.raw")) == (1, b"", want_err, b""),
              (status, out, err, left.get("title.raw", b"")[:20]))


def other_formats():
    """palconv's commands: Tessimar text to a GIMP palette and back."""
    cmd = commands("untesspal title.pal > title.raw && palconv -t gpl", page="palconv.1")
    status, out, err, left = run(cmd, {"title.pal": text(ORDER)})
    gimp = b"GIMP Palette\nName: title\nColumns: 16\n#\n" + b"".join(
        b"%3d %3d %3d\tIndex %d\n" % (ORDER[3 * i], ORDER[3 * i + 1], ORDER[3 * i + 2], i)
        for i in range(256))
    check("palconv: Tessimar text to a GIMP palette",
          (status, out, err, left.get("title.gpl")) == (0, b"", b"", gimp), (status, out, err, sorted(left)))
    cmd = commands("palconv -t raw title.gpl > title.raw && tesspal", page="palconv.1")
    status, out, err, left = run(cmd, {"title.gpl": b"GIMP Palette\r\n1 2 3 red\r\n"})
    check("palconv: a GIMP palette of one colour to Tessimar text, padded with black",
          (status, out, err, left.get("title.pal")) == (0, b"", b"", text(bytes([1, 2, 3]) + bytes(765))),
          (status, out, err, sorted(left)))


def from_a_picture():
    """palconv -q 16 of README's render: a GIMP palette of 16 colours,
    and the swatch README shows of them."""
    cmd = commands("palconv -q 16 -t gpl examples/landscape.png", page=None)
    with open(os.path.join(src, "examples", "landscape.png"), "rb") as f:
        picture = f.read()
    with open(os.path.join(src, "doc", "landscape-16.png"), "rb") as f:
        swatch = f.read()
    status, out, err, left = run(cmd, {"examples/landscape.png": picture})
    lines = left.get("landscape.gpl", b"").split(b"\n")
    check("palconv -q 16: a GIMP palette of README's render, 16 colours",
          (status, out, err, lines[:4], len(lines)) ==
          (0, b"", b"", [b"GIMP Palette", b"Name: landscape", b"Columns: 16", b"#"], 21), (status, err, lines))
    check("palconv -q 16: the swatch README shows", left.get("landscape-16.png") == swatch, sorted(left))


def folder_in_one_run():
    """palconv -d: a folder of palettes to GIMP palettes in another, the
    bad one named, nothing partial left."""
    cmd = commands("mkdir -p gimp && palconv -t gpl -d gimp", page="palconv.1")
    inputs = {"palettes/title.raw": ORDER, "palettes/sky blue.hex": b"102030\n#A0B0C0\n",
              "palettes/notes.txt": b"Palettes to convert on Monday.\n"}
    status, out, err, left = run(cmd, inputs)
    want = dict(inputs)
    want["gimp/title.gpl"] = b"GIMP Palette\nName: title\nColumns: 16\n#\n" + b"".join(
        b"%3d %3d %3d\tIndex %d\n" % (ORDER[3 * i], ORDER[3 * i + 1], ORDER[3 * i + 2], i) for i in range(256))
    want["gimp/sky blue.gpl"] = (b"GIMP Palette\nName: sky blue\nColumns: 16\n#\n 16  32  48\tIndex 0\n"
                                 b"160 176 192\tIndex 1\n")
    check("palconv -d: each palette converted, the text that is none named",
          (status, out, err, left) == (1, b"", b"palettes/notes.txt:1: a text, not a GIMP, Paint.NET or hex "
                                       b"palette\n", want),
          (status, out, err, sorted((k, len(v)) for k, v in left.items())))


def folder_tree():
    """palconv -d on a folder: its folders' files into the same tree, the
    dot-files passed over."""
    cmd = commands("mkdir -p converted && palconv -t gpl -d converted", page="palconv.1")
    inputs = {"palettes/sprites/title.hex": b"102030\n", "palettes/b.hex": b"a0b0c0\n",
              "palettes/.hidden.hex": b"000000\n"}
    status, out, err, left = run(cmd, inputs)
    want = dict(inputs)
    want["converted/sprites/title.gpl"] = b"GIMP Palette\nName: title\nColumns: 16\n#\n 16  32  48\tIndex 0\n"
    want["converted/b.gpl"] = b"GIMP Palette\nName: b\nColumns: 16\n#\n160 176 192\tIndex 0\n"
    check("palconv -d on a folder: the same tree, the dot-file passed over",
          (status, out, err, left) == (0, b"", b"", want),
          (status, out, err, sorted((k, len(v)) for k, v in left.items())))


if windows:
    on_windows(os.path.abspath(args[2]))
else:
    simple()
    batch()
    six_bit()
    pipelines()
    back_to_raw()
    other_formats()
    from_a_picture()
    folder_in_one_run()
    folder_tree()
    all_run()
checks.finish()
