#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Black-box tests for palconv.

Each case runs the built program as a user would, in a fresh folder with
real files, and compares its standard output, standard error and exit
status byte for byte with what the case expects.  Each format's bytes
are built here from their documented layouts (GIMP's, Paint.NET's,
Photoshop's, Lospec's, Microsoft's RIFF, PNG with Python's zlib), never
taken from the program.

usage: palconv_test.py GROUP|all [--windows] [--valgrind] [--wasi]
                       -- COMMAND...

write: each format as palconv writes it; read: files as the programs of
each format write them; reject: each fault, with its message; fail: the
command line; stdout: full disk, closed, a terminal; large: palettes of
more than 256 colours, to 65,535 (palconv_large.py); roundtrip: random
palettes raw -> FORMAT -> raw for every format (TESSPAL_SEED repeats a
run, TESSPAL_ROUNDTRIPS sets the count); flush, under wine only: each
failure message before msvcrt's exit.  --windows, --valgrind and --wasi
are as for tesspal_test.py.
"""

import os
import re
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import zlib

import harness
import palconv_images
import palconv_large
import palconv_quantize
import palconv_swatches
from palettes import (PNG, act_of, chunk, first_colours, gpl, gpl_of, hex_of, hexlist, padded, paintnet, png_image,
                      png_indexed, png_written, riff, riff_of, swatch_of, triples, txt_of, txt_palette)
from tesspal_test import GREY, ORDER, text

FORMATS = ["raw", "act", "gpl", "hex", "txt", "riff", "png"]
# the round trips take every format palconv writes: the swatches' bytes
# are built in palconv_swatches.py
WRITTEN = FORMATS + ["aco", "ase"]
TEXT = {"gpl", "hex", "txt"}
USAGE = (b"Usage: palconv -t FORMAT [-f FORMAT] [-k K] [-n N|-q N] [-s S] [-d DIR] FILE...\n"
         b"       palconv -i [-f FORMAT] [-k K] [-n N] FILE\n")
WRITE_FAIL = b"palconv: unable to write the palette: No space left on device\n"
CLOSED_FAIL = b"palconv: unable to write the palette: Bad file descriptor\n"
TERMINAL = b"palconv: will not write a binary palette to a terminal.\n"
NAMES = b"raw, act, gpl, hex, txt, riff, png, aco or ase; read also gif, bmp, pcx, tga and aseprite"
TOO_MANY = b"more than 65,535 colours: -n 65535 takes the first 65,535"
# 65,536 colours, each its own: R, G, then 7
BEYOND = b"".join(bytes((i % 256, i // 256, 7)) for i in range(65536))
NATIVE = "native"  # what Windows or a terminal under wine cannot show
SKIPS = {NATIVE: "Windows opens no folder as a file, and its console is no pty"}


def open_fail(path):
    return path + b": unable to open it: No such file or directory\n"


def at(path, line, what):
    return b"%s:%d: %s\n" % (path, line, what)


def of(path, what):
    return b"%s: %s\n" % (path, what)


# --- the fixtures -----------------------------------------------------------

SIXTEEN = ORDER[:48]  # 16 colours
P16 = padded(triples(SIXTEEN))
BOM = b"\xef\xbb\xbf"
LUMP = ORDER + GREY + bytes(range(255, -1, -1)) * 3


def written(fmt, raw, name=b"p"):
    """What palconv -t fmt must write for raw, LF line ends."""
    return {"raw": raw, "act": raw, "gpl": gpl(raw, name), "hex": hexlist(raw),
            "txt": paintnet(raw, name), "riff": riff(raw), "png": png_written(raw)}[fmt]


def write_cases(nl):
    """-t each format, on a raw palette; text with the platform's line ends."""
    out = lambda fmt, raw, name=b"p": (written(fmt, raw, name) if fmt not in TEXT
                                       else written(fmt, raw, name).replace(b"\n", nl))
    cases = [("write: %s" % f, [b"-t", f.encode(), b"p.raw"], {b"p.raw": ORDER}, "pipe",
              out(f, ORDER), b"", 0) for f in FORMATS]
    return cases + [
        ("write: -tgpl, the value joined", [b"-tgpl", b"p.raw"], {b"p.raw": ORDER}, "pipe",
         out("gpl", ORDER), b"", 0),
        ("write: Name from the file, no folders, no last extension",
         [b"-t", b"gpl", b"sub dir/my.game.pal.raw"], {b"sub dir/my.game.pal.raw": GREY}, "pipe",
         out("gpl", GREY, b"my.game.pal"), b"", 0),
        ("write: a Paint.NET name from the file", [b"-t", b"txt", b"title.raw"],
         {b"title.raw": GREY}, "pipe", out("txt", GREY, b"title"), b"", 0),
        ("write: options after -- are the file", [b"-t", b"hex", b"--", b"-k.raw"],
         {b"-k.raw": GREY}, "pipe", out("hex", GREY), b"", 0),
    ]


def read_cases():
    """Files as each format's programs write them, to raw."""
    gimp16 = gpl(SIXTEEN, b"Sixteen", lambda i: b"Untitled")
    act772 = P16[:48] + bytes(720) + struct.pack(">HH", 16, 0xFFFF)
    cases = [
        ("GIMP, 256 colours", gpl(ORDER, b"Game"), ORDER),
        ("GIMP, 16 colours, padded with black", gimp16, P16),
        ("GIMP, CR LF and a byte order mark", BOM + gimp16.replace(b"\n", b"\r\n"), P16),
        ("GIMP, comments, blanks and no Name",
         b"GIMP Palette\n# made by hand\n\n  1\t2   3 first\n#\n4 5 6\n  \n", padded([(1, 2, 3), (4, 5, 6)])),
        ("GIMP, no line end at the end", gimp16[:-1], P16),
        ("Paint.NET, 96 colours, as it saves them",
         paintnet(ORDER[:288], head=[b";paint.net Palette File", b";Downloaded from Paint.NET",
                                     b";Palette Name: Default", b";Description: the default",
                                     b";Colors: 96"]), padded(triples(ORDER[:288]))),
        ("Paint.NET, lower case, alpha dropped, CR LF",
         paintnet(SIXTEEN, fmt=b"7f%02x%02x%02x", nl=b"\r\n"), P16),
        ("hex list, as Lospec writes it", hexlist(ORDER), ORDER),
        ("hex list, # and capitals, CR LF, blank lines",
         b"\r\n" + hexlist(SIXTEEN, b"#%02X%02X%02X", b"\r\n") + b"\r\n", P16),
        ("Photoshop ACT, 772 bytes, 16 colours, none transparent", act772, P16),
        ("Photoshop ACT, 772 bytes, a transparent index",
         ORDER + struct.pack(">HH", 256, 7), ORDER),
        ("RIFF, 256 colours, as Windows writes it", riff(ORDER), ORDER),
        ("RIFF, 16 colours with flags, a chunk before the data",
         riff(SIXTEEN, flags=4, extra=b"LIST" + struct.pack("<I", 3) + b"abc\x00"), P16),
        ("PNG, 8-bit indexed, 16 colours", png_indexed(SIXTEEN), P16),
        ("PNG, 4-bit indexed", png_indexed(SIXTEEN, depth=4), P16),
        ("PNG, as palconv writes it", png_written(ORDER), ORDER),
        ("raw, 768 bytes", ORDER, ORDER),
        ("raw that looks like nothing else, CR LF and ^Z as data", b"\r\n\x1a" * 256, b"\r\n\x1a" * 256),
        # a raw palette's first bytes may spell a text format's first line;
        # its control bytes tell it from text
        ("raw that starts with ;", b";" + ORDER[1:], b";" + ORDER[1:]),
        ("raw that starts with GIMP Palette", b"GIMP Palette" + ORDER[12:], b"GIMP Palette" + ORDER[12:]),
        ("raw that starts with six hex digits", b"c0ffee\n" + ORDER[7:], b"c0ffee\n" + ORDER[7:]),
    ]
    cases = [("read: " + name, [b"-t", b"raw", b"in"], {b"in": data}, "pipe", want, b"", 0)
             for name, data, want in cases]
    return cases + [
        ("read: -f act on 768 bytes", [b"-f", b"act", b"-t", b"raw", b"in"], {b"in": ORDER},
         "pipe", ORDER, b"", 0),
        ("read: -f raw reads a longer file's first 768", [b"-f", b"raw", b"-t", b"raw", b"in"],
         {b"in": ORDER + bytes(100)}, "pipe", ORDER, b"", 0),
        ("read: -f raw keeps all 768 of an ACT's bytes", [b"-f", b"raw", b"-t", b"raw", b"in"],
         {b"in": act772}, "pipe", act772[:768], b"", 0),
        ("read: -k 2 of a lump", [b"-k", b"2", b"-t", b"raw", b"in"], {b"in": LUMP}, "pipe",
         LUMP[1536:2304], b"", 0),
        ("read: -k0 of a lump", [b"-k0", b"-t", b"raw", b"in"], {b"in": LUMP}, "pipe",
         LUMP[:768], b"", 0),
        ("read: -f overrides the content", [b"-f", b"raw", b"-t", b"raw", b"in"],
         {b"in": gpl(ORDER)}, "pipe", gpl(ORDER)[:768], b"", 0),
    ]


def reject_cases():
    """Each fault, FILE:LINE: for text, FILE: for binary."""
    NUMBERS = b"expected three numbers from 0 to 255, then a name"
    bad_png = png_indexed(SIXTEEN)
    cases = [
        ("Tessimar text", text(ORDER), of(b"in", b"Tessimar palette text: untesspal reads it")),
        ("Tessimar text after a byte order mark", BOM + text(ORDER),
         of(b"in", b"Tessimar palette text: untesspal reads it")),
        ("GIMP, a number over 255", b"GIMP Palette\n#\n1 2 3\n1 2 300 three hundred\n", at(b"in", 4, NUMBERS)),
        ("GIMP, two numbers", b"GIMP Palette\n1 2\n", at(b"in", 2, NUMBERS)),
        ("GIMP, a minus sign", b"GIMP Palette\n1 -2 3\n", at(b"in", 2, NUMBERS)),
        ("GIMP, a number run into a name", b"GIMP Palette\n1 2 3x\n", at(b"in", 2, NUMBERS)),
        ("GIMP, 65,536 colours", gpl(BEYOND), at(b"in", 65540, TOO_MANY)),
        ("GIMP, no colours", b"GIMP Palette\nName: x\n#\n", at(b"in", 4, b"no colours")),
        ("GIMP, a broken byte order mark", b"\xef\xbb" + gpl(SIXTEEN), at(b"in", 1, b"a broken byte order mark"),
         [b"-f", b"gpl"]),
        ("GIMP, another first line", b"JASC-PAL\n0100\n1\n1 2 3\n",
         at(b"in", 1, b"not a GIMP palette: line 1 must be GIMP Palette"), [b"-f", b"gpl"]),
        ("hex, a letter that is no digit", b"a0b0c0\nzz0000\n", at(b"in", 2, b"expected a colour as RRGGBB")),
        ("hex, seven digits", b"a0b0c0\na0b0c0d\n", at(b"in", 2, b"expected a colour as RRGGBB")),
        ("hex, 65,536 colours", hexlist(BEYOND), at(b"in", 65536, TOO_MANY)),
        ("Paint.NET, RRGGBB without alpha", b";x\nFF000000\n000000\n", at(b"in", 3, b"expected a colour as AARRGGBB")),
        ("Paint.NET, only comments", b";paint.net Palette File\n;Colors: 0\n", at(b"in", 3, b"no colours")),
        ("ACT, 770 bytes", ORDER + b"\x00\x10", of(b"in", b"a colour table is 768 or 772 bytes"), [b"-f", b"act"]),
        ("ACT, a count of 0", ORDER + b"\x00\x00\xff\xff",
         of(b"in", b"a colour count out of range: 1 to 256"), [b"-f", b"act"]),
        ("ACT, 700 bytes", ORDER[:700], of(b"in", b"fewer than 768 bytes: not a colour table"), [b"-f", b"act"]),
        ("RIFF, truncated", riff(ORDER)[:500], of(b"in", b"truncated")),
        ("RIFF, no data chunk", b"RIFF\x04\x00\x00\x00PAL ", of(b"in", b"truncated: no data chunk")),
        ("RIFF, version 0x0200", riff(SIXTEEN).replace(b"\x00\x03\x10\x00", b"\x00\x02\x10\x00"),
         of(b"in", b"unknown version: expected 0x0300")),
        ("RIFF, a count of 300 over 256 colours", riff(ORDER, count=300),
         of(b"in", b"inconsistent: the data chunk is shorter than its colours")),
        ("RIFF, a data chunk shorter than its colours", riff(SIXTEEN, size=20),
         of(b"in", b"inconsistent: the data chunk is shorter than its colours")),
        ("PNG, a damaged chunk", bad_png[:40] + bytes([bad_png[40] ^ 1]) + bad_png[41:],
         of(b"in", b"a damaged chunk: its CRC does not match")),
        ("PNG, truncated in PLTE", bad_png[:80], of(b"in", b"truncated")),
        ("PNG, image data before a palette",
         PNG + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 3, 0, 0, 0)) + chunk(b"IDAT", b"x"),
         of(b"in", b"no palette before the image data: an indexed image needs one")),
        ("PNG, a PLTE of 10 bytes", png_indexed(SIXTEEN[:10]),
         of(b"in", b"a palette (PLTE) of 1 to 256 colours must be a multiple of 3 bytes")),
        ("PNG, IHDR not first", PNG + chunk(b"gAMA", b"1234") + chunk(b"IHDR", bytes(13)),
         of(b"in", b"not a PNG image: IHDR must come first")),
        ("raw, 767 bytes", ORDER[:767], of(b"in", b"fewer than 768 bytes: not a raw palette")),
        ("raw, an empty file", b"", of(b"in", b"fewer than 768 bytes: not a raw palette")),
        ("raw, -k past the end", LUMP, of(b"in", b"no such palette: the lump is shorter"), [b"-k", b"3"]),
        ("-k of a GIMP palette", gpl(ORDER), of(b"in", b"-k picks a palette of a raw lump: this is not raw"),
         [b"-k", b"1"]),
        ("-f png on a GIMP palette", gpl(ORDER), of(b"in", b"not a PNG image: no PNG signature"), [b"-f", b"png"]),
        ("-f riff on raw bytes", ORDER, of(b"in", b"not a RIFF palette: no RIFF PAL header"), [b"-f", b"riff"]),
    ]
    return [("reject: " + c[0], (c[3] if len(c) > 3 else []) + [b"-t", b"gpl", b"in"], {b"in": c[1]},
             "pipe", b"", c[2], 1) for c in cases]


def fail_cases(nl):
    return [
    ("fail: no argument", [], {}, "pipe", b"", USAGE, 1),
    ("fail: no -t", [b"p.raw"], {b"p.raw": ORDER}, "pipe", b"", b"palconv: -t FORMAT is missing\n" + USAGE, 1),
    ("fail: no FILE", [b"-t", b"gpl"], {}, "pipe", b"", b"palconv: FILE is missing\n" + USAGE, 1),
    ("fail: two files", [b"-t", b"gpl", b"a", b"b"], {}, "pipe", b"",
     b"palconv: one FILE only, or -d DIR, not also 'b'\n" + USAGE, 1),
    ("fail: an unknown option", [b"-x", b"p.raw"], {}, "pipe", b"", b"palconv: unknown option '-x'\n" + USAGE, 1),
    ("fail: an unknown format", [b"-t", b"jasc", b"p.raw"], {}, "pipe", b"",
     b"palconv: unknown format 'jasc': " + NAMES + b"\n", 1),
    ("fail: -t without its value", [b"-t"], {}, "pipe", b"", b"palconv: a value is missing after '-t'\n" + USAGE, 1),
    ("fail: -k not a number", [b"-k", b"2x", b"-t", b"raw", b"p.raw"], {}, "pipe", b"",
     b"palconv: -k takes a number from 0, not '2x'\n" + USAGE, 1),
    # the usage on stdout, as text
    ("fail: -h", [b"-h"], {}, "pipe", (USAGE + b"  FORMAT: " + NAMES + b"\n").replace(b"\n", nl), b"", 0),
    ("fail: --help", [b"--help", b"-t", b"x"], {}, "pipe", (USAGE + b"  FORMAT: " + NAMES + b"\n").replace(b"\n", nl),
     b"", 0),
    ("fail: a missing file", [b"-t", b"gpl", b"nope.raw"], {}, "pipe", b"", open_fail(b"nope.raw"), 1),
    ("fail: a missing non-ASCII file", [b"-t", b"gpl", "ñandú.raw".encode()], {}, "pipe", b"",
     open_fail("ñandú.raw".encode()), 1),
    ("fail: a folder", [b"-t", b"gpl", b"sub"], {b"sub": None}, "pipe", b"", of(b"sub", b"unable to read it"), 1,
     NATIVE),
    ]


def stdout_cases(nl):
    return [
        ("stdout: full disk", [b"-t", b"png", b"p.raw"], {b"p.raw": ORDER}, "full", b"", WRITE_FAIL, 1),
        ("stdout: full disk, text", [b"-t", b"gpl", b"p.raw"], {b"p.raw": ORDER}, "full", b"", WRITE_FAIL, 1),
        ("stdout: closed", [b"-t", b"raw", b"p.raw"], {b"p.raw": ORDER}, "closed", b"", CLOSED_FAIL, 1,
         harness.CLOSED),
        ("stdout: a fault writes nothing, full disk or not", [b"-t", b"gpl", b"p.raw"], {b"p.raw": b"\x00"}, "full",
         b"", of(b"p.raw", b"fewer than 768 bytes: not a raw palette"), 1),
        ("stdout: a terminal, binary", [b"-t", b"png", b"p.raw"], {b"p.raw": ORDER}, "pty", b"", TERMINAL, 1),
        ("stdout: a terminal, raw", [b"-t", b"raw", b"p.raw"], {b"p.raw": ORDER}, "pty", b"", TERMINAL, 1),
        # a text format may go to a terminal, whose line discipline ends
        # each line with CR LF
        ("stdout: a terminal, hex text", [b"-t", b"hex", b"p.raw"], {b"p.raw": ORDER}, "pty",
         hexlist(ORDER).replace(b"\n", b"\r\n"), b"", 0, NATIVE),
    ]


# --- the palette of any PNG ---------------------------------------------------


def scaled(v, depth):
    """A sample of depth bits made 8, as PNG's rules say: rounded from 16,
    and spread over 0 to 255 from fewer than 8."""
    return (v * 255 + 32767) // 65535 if depth == 16 else v if depth == 8 else v * 255 // ((1 << depth) - 1)


def image_cases():
    """PNGs in every colour type and depth but indexed, each row filtered
    by each of PNG's filters in turn: their distinct colours, in the order
    they first appear row by row, as palconv -t txt writes them."""
    import random
    rng = random.Random(5)
    def picture(w, h, colours):
        return [[colours[rng.randrange(len(colours))] for _ in range(w)] for _ in range(h)]
    rgb = [(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(40)]
    cases = []
    def case(label, pixels, rgba, data, args=()):
        cases.append(("image: " + label, list(args) + [b"-t", b"txt", b"in"], {b"in": data}, "pipe",
                      txt_of(first_colours(pixels, rgba)), b"", 0))
    p = picture(37, 9, rgb)
    case("RGB, 8 bits, every filter", p, lambda c: c + (255,), png_image(p))
    case("RGB, Adam7 interlaced: the order is row by row", p, lambda c: c + (255,), png_image(p, interlace=1))
    case("RGB, the image data in one-byte IDAT chunks", p, lambda c: c + (255,), png_image(p, split=1))
    case("RGB, stored, not compressed", p, lambda c: c + (255,), png_image(p, level=0))
    fixed = zlib.compressobj(9, zlib.DEFLATED, 15, 9, zlib.Z_FIXED)
    del fixed
    wide = [(r * 257, g * 257 + 128, b * 257 + 127) for r, g, b in rgb]
    p = picture(5, 7, wide)
    case("RGB, 16 bits, rounded to 8", p, lambda c: tuple(scaled(v, 16) for v in c) + (255,),
         png_image(p, depth=16))
    p = picture(11, 6, [c + (a,) for c, a in zip(rgb, range(0, 256, 6))])
    case("RGBA, 8 bits", p, lambda c: c, png_image(p, colour=6))
    case("RGBA, 8 bits, interlaced", p, lambda c: c, png_image(p, colour=6, interlace=1))
    p = picture(4, 4, [(v * 257, v * 100, 65535 - v, v * 3) for v in range(9)])
    case("RGBA, 16 bits", p, lambda c: tuple(scaled(v, 16) for v in c), png_image(p, colour=6, depth=16))
    for depth in (1, 2, 4, 8, 16):
        p = picture(13, 5, [(v,) for v in range(min(1 << depth, 12))])
        case("grey, %d bits" % depth, p, lambda c, d=depth: (scaled(c[0], d),) * 3 + (255,),
             png_image(p, colour=0, depth=depth))
    p = picture(9, 9, [(v, 255 - v * 20) for v in range(10)])
    case("grey and alpha, 8 bits", p, lambda c: (c[0],) * 3 + (c[1],), png_image(p, colour=4))
    p = picture(9, 3, rgb[:5])
    clear = rgb[2]
    case("RGB with tRNS: its one colour transparent", p, lambda c: c + (0 if c == clear else 255,),
         png_image(p, extra=chunk(b"tRNS", struct.pack(">HHH", *clear))))
    p = picture(8, 8, [(v,) for v in range(16)])
    case("grey, 4 bits, with tRNS", p, lambda c: (c[0] * 17,) * 3 + (0 if c == (3,) else 255,),
         png_image(p, colour=0, depth=4, extra=chunk(b"tRNS", struct.pack(">H", 3))))
    p = [[(0, 0, 0)] * 3 + [(9, 9, 9)] + [(1, 2, 3)] * 4]
    cases.append(("image: -n 2, the first two colours", [b"-n", b"2", b"-t", b"txt", b"in"],
                  {b"in": png_image(p)}, "pipe", txt_of([(0, 0, 0, 255), (9, 9, 9, 255)]), b"", 0))
    # past 256 colours: 1,000 read whole, in the order they first appear
    # (an interlaced image's too), and -i counts past the most
    thousand = [[((7 * (x + 40 * y)) % 256, (x + 40 * y) // 256, 9) for x in range(40)] for y in range(25)]
    order = first_colours(thousand, lambda p: p + (255,))
    # 4,800 colours, each row 60 new between 60 met in rows above
    shades = [(i % 256, i // 256, 200) for i in range(4800)]
    many = [[shades[60 * y + x // 2 if x % 2 == 0 or y == 0 else (x * 7919 + y * 31) % (60 * y)]
             for x in range(120)] for y in range(80)]
    assert len(set(c for row in many for c in row)) == 4800
    cases += [
        ("image: 1,000 colours, read whole", [b"-t", b"txt", b"in"], {b"in": png_image(thousand)}, "pipe",
         txt_of(order), b"", 0),
        ("image: 1,000 colours interlaced, in the order they first appear", [b"-t", b"txt", b"in"],
         {b"in": png_image(thousand, interlace=1)}, "pipe", txt_of(order), b"", 0),
        ("image: 4,800 colours, read whole, the colours' table grown within rows", [b"-t", b"txt", b"in"],
         {b"in": png_image(many)}, "pipe", txt_of(first_colours(many, lambda p: p + (255,))), b"", 0),
        ("image: -i past 65,535 colours", [b"-i", b"in"],
         {b"in": png_image([[(i, j, k) for i in range(256)] for j in range(256) for k in (1, 2)])}, "pipe",
         b"png, more than 65,535 colours; -q N reduces them to N\n", b"", 0),
    ]
    return cases


def image_reject_cases():
    # 65,536 colours, each its own: the 65,536th at 255, 255
    many = [[(i, j, 7) for i in range(256)] for j in range(256)]
    good = png_image([[(1, 2, 3), (4, 5, 6)]])
    at = good.index(b"IDAT")
    size = struct.unpack(">I", good[at - 4:at])[0]
    data = good[at + 4:at + 4 + size]
    def with_data(d):
        return good[:at - 4] + chunk(b"IDAT", d) + good[at + 8 + size:]
    bad_filter = zlib.compress(b"\x05" + bytes(6))
    # one stored block of 60 rows of noise in IDAT chunks of n bytes, the
    # first chunk damaged at byte where of its data (n: its CRC), a
    # pixel's byte: its CRC finds it, as the stream goes on past it
    import random
    rng = random.Random(3)
    stream = Deflated().stored(b"".join(b"\x00" + bytes(rng.randrange(256) for _ in range(300))
                                        for _ in range(60)), last=True).end()
    def damage(n, where):
        png = bytearray(rgb_png(stream, 100, 60, split=n))
        png[png.index(b"IDAT") + 4 + where] ^= 0x10
        return bytes(png)
    wide = PNG + chunk(b"IHDR", struct.pack(">IIBBBBB", 1000001, 1, 8, 2, 0, 0, 0)) + chunk(b"IDAT", b"x")
    cases = [
        ("more than 65,535 colours", png_image(many),
         b"in: the image has more than 65,535 colours (a 65,536th at pixel 255, 255): palconv takes at most "
         b"65,535; -q N reduces them to N\n"),
        ("the zlib stream damaged", with_data(data[:2] + b"\xff" * (len(data) - 2)), b"in: the image data is damaged\n"),
        ("its check does not match", with_data(data[:-1] + bytes([data[-1] ^ 1])),
         b"in: the image data is damaged: its check does not match\n"),
        ("the image data cut short", with_data(data[:-6]), b"in: truncated\n"),
        ("fewer rows than the image has", with_data(zlib.compress(b"\x00" + bytes(6))[:]) .replace(
            struct.pack(">II", 2, 1), struct.pack(">II", 2, 2)), None),
        ("an unknown filter", with_data(bad_filter), b"in: the image data is damaged: an unknown filter\n"),
        ("an IDAT chunk's CRC damaged", good[:at + 4 + size] + bytes([good[at + 4 + size] ^ 1]) + good[at + 5 + size:],
         b"in: a damaged chunk: its CRC does not match\n"),
        *[("an IDAT chunk of %d bytes, %s" % (n, what), damage(n, where), b"in: a damaged chunk: its CRC does not match\n")
          for n in (4095, 4096, 4097, 8192, 12291) for what, where in (
              ("its CRC damaged", n), ("a byte near its start changed", 10),
              ("a byte in its first 2 KiB changed", 2000),
              ("a byte past its first 2 KiB changed", 2050), ("a byte past its first 4 KiB changed", 4100),
              ("its last byte changed", n - 1)) if where <= n],
        ("wider than palconv reads", wide,
         b"in: the image is wider than palconv reads: 1,000,000 pixels at most\n"),
    ]
    return [("image: " + c[0], [b"-t", b"txt", b"in"], {b"in": c[1]}, "pipe", b"", c[2], 1)
            for c in cases if c[2] is not None]


# --- the image data's zlib streams, of every kind ----------------------------

class Deflated:
    """A zlib stream made here a block at a time, with what it inflates to:
    fixed-code blocks of the literals and matches given (a match, a
    (length, distance) pair, copies as inflate does, overlapping what it
    makes), stored blocks, and raw bits for damaged ones."""
    LBASE = [3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163,
             195, 227, 258]
    LEXTRA = [0] * 8 + [1] * 4 + [2] * 4 + [3] * 4 + [4] * 4 + [5] * 4 + [0]
    DBASE = [1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025, 1537, 2049,
             3073, 4097, 6145, 8193, 12289, 16385, 24577]
    DEXTRA = [0, 0, 0, 0] + [n // 2 for n in range(2, 28)]

    def __init__(self):
        self.acc, self.n, self.out, self.raw = 0, 0, bytearray(b"\x78\x01"), bytearray()

    def bits(self, v, n):  # the first bit lowest
        self.acc |= v << self.n
        self.n += n
        while self.n >= 8:
            self.out.append(self.acc & 255)
            self.acc >>= 8
            self.n -= 8
        return self

    def code(self, c, n):  # a Huffman code, its first bit highest
        for i in range(n - 1, -1, -1):
            self.bits(c >> i & 1, 1)

    def symbol(self, s):
        if s < 144:
            self.code(0x30 + s, 8)
        elif s < 256:
            self.code(0x190 + s - 144, 9)
        elif s < 280:
            self.code(s - 256, 7)
        else:
            self.code(0xC0 + s - 280, 8)

    def fixed(self, ops, last=False):
        self.bits(last, 1).bits(1, 2)
        for op in ops:
            if isinstance(op, int):
                self.symbol(op)
                self.raw.append(op)
                continue
            length, distance = op
            s = max(i for i, b in enumerate(self.LBASE) if b <= length)
            self.symbol(257 + s)
            self.bits(length - self.LBASE[s], self.LEXTRA[s])
            d = max(i for i, b in enumerate(self.DBASE) if b <= distance)
            self.code(d, 5)
            self.bits(distance - self.DBASE[d], self.DEXTRA[d])
            for _ in range(length):  # a damaged stream's reach past its start: 0
                self.raw.append(self.raw[-distance] if distance <= len(self.raw) else 0)
        self.symbol(256)
        return self

    def stored(self, data, last=False):
        self.bits(last, 1).bits(0, 2)
        if self.n:
            self.bits(0, 8 - self.n)
        self.out += struct.pack("<HH", len(data), len(data) ^ 0xFFFF) + data
        self.raw += data
        return self

    def end(self, adler=None):
        if self.n:
            self.bits(0, 8 - self.n)
        check = zlib.adler32(bytes(self.raw)) if adler is None else adler
        return bytes(self.out) + struct.pack(">I", check)


def rgb_png(data, width, height, split=None):
    """An 8-bit RGB PNG of width by height whose image data is the zlib
    stream data, in IDAT chunks of split bytes (one if None)."""
    split = split or len(data)
    idat = b"".join(chunk(b"IDAT", data[i:i + split]) for i in range(0, len(data), split))
    return PNG + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) + idat + chunk(b"IEND", b"")


def pieces(n):
    """Lengths of matches, 3 to 258, that make n bytes, n 3 or more."""
    sizes, out = [3, 4, 10, 57, 258, 100, 258], []
    while n:
        take = min(sizes[len(out) % len(sizes)], n)
        if 0 < n - take < 3:
            take = n if n <= 258 else take - 3
        out.append(take)
        n -= take
    return out


def raw_colours(raw, width):
    """The distinct colours of rows of filter 0, RGB, in order."""
    rows = [raw[i + 1:i + 1 + 3 * width] for i in range(0, len(raw), 3 * width + 1)]
    return first_colours([[tuple(r[j:j + 3]) for j in range(0, len(r), 3)] for r in rows], lambda c: c + (255,))


def stream_cases():
    """Streams of every kind, each checked against Python's zlib before it
    is used: zlib's own at every level, strategy and window, and streams
    made here of fixed-code blocks whose matches reach 1 to 8 bytes back
    over what they make, 258 long, 32,768 back and across the window's
    end, stored blocks of 0 to 65,535 bytes among them, blocks that end at
    a row's end and an empty last block; in one IDAT chunk, in chunks of 1
    byte, and in chunks of thousands; then damaged streams, each with its
    message."""
    import random
    rng = random.Random(9)
    levels = [0, 51, 102, 153, 204, 255]  # 216 colours at most
    cases = []
    def good(label, stream, width, height, raw=None, split=None):
        raw = zlib.decompress(stream) if raw is None else raw
        assert zlib.decompress(stream) == bytes(raw), label  # the stream is what it was made to be
        cases.append(("image data: " + label, [b"-t", b"txt", b"in"], {b"in": rgb_png(stream, width, height, split)},
                      "pipe", txt_of(raw_colours(raw, width)), b"", 0))
    def rows(width, height, colours):
        return b"".join(b"\x00" + bytes(rng.choice(colours) for _ in range(3 * width)) for _ in range(height))
    # zlib's streams: every level, each strategy, windows of 512 bytes to 32 KiB
    raw = rows(40, 30, levels[:3]) + rows(40, 30, levels)
    for level in range(10):
        good("zlib at level %d" % level, zlib.compress(raw, level), 40, 60)
    for name, strategy in (("filtered", zlib.Z_FILTERED), ("Huffman codes only", zlib.Z_HUFFMAN_ONLY),
                           ("runs", zlib.Z_RLE), ("fixed codes", zlib.Z_FIXED)):
        z = zlib.compressobj(9, zlib.DEFLATED, 15, 9, strategy)
        good("zlib, %s" % name, z.compress(raw) + z.flush(), 40, 60)
    for wbits in (9, 12):
        z = zlib.compressobj(9, zlib.DEFLATED, wbits)
        good("zlib, a window of %d bytes" % (1 << wbits), z.compress(raw) + z.flush(), 40, 60)
    # a large image, in one IDAT chunk of 120 KB, in chunks of 1 byte, and
    # in chunks either side of a size palconv reads at once
    big = rows(200, 200, levels)
    for split, what in ((None, "one IDAT chunk of 120 KB"), (1, "IDAT chunks of 1 byte"),
                        (8191, "IDAT chunks of 8,191 bytes"), (8193, "IDAT chunks of 8,193 bytes")):
        good("stored, %s" % what, zlib.compress(big, 0), 200, 200, split=split)
    good("zlib at level 9, IDAT chunks of 7 bytes", zlib.compress(big, 9), 200, 200, split=7)
    # fixed codes: each row a filter byte, then a run of 1 to 8 bytes
    # repeating in matches 3 to 258 long; every ninth the row above again
    width, height = 120, 27
    d = Deflated()
    for y in range(height):
        if y % 9 == 8:
            d.fixed([(length, 3 * width + 1) for length in pieces(3 * width + 1)])
            continue
        distance = 1 + y % 9
        d.fixed([0] + [rng.choice(levels) for _ in range(distance)] +
                [(length, distance) for length in pieces(3 * width - distance)])
    d.fixed([], last=True)
    good("fixed codes: matches 1 to 8 bytes back over what they make, 3 to 258 long, and a row back", d.end(),
         width, height, d.raw)
    # stored blocks of 65,535, 0 and 1 bytes and the rest, then matches
    # 32,768 back, across the window's end, and an empty last block
    width = 28
    first = rows(width, 800, levels)
    d = Deflated().stored(first[:65535]).stored(b"").stored(first[65535:65536]).stored(first[65536:])
    d.fixed([op for _ in range(20) for op in [0] + [(length, 32768) for length in pieces(3 * width)]])
    d.fixed([], last=True)
    good("stored blocks of 65,535, 0 and 1 bytes, matches 32,768 back, and an empty last block", d.end(), width,
         820, d.raw)
    d = Deflated().stored(rows(width, 771, levels), last=True)
    good("one stored block of 65,535 bytes, the whole image", d.end(), width, 771, d.raw)
    d = Deflated().stored(rows(width, 1, levels)).stored(rows(width, 2, levels), last=True)
    good("stored blocks that end where rows end", d.end(), width, 3, d.raw)
    # rows the same as the row above, the first of them black
    black = b"\x00" + bytes(3 * width)
    good("rows the same as the one above, the first black", zlib.compress(black * 3 + rows(width, 1, levels) * 2),
         width, 5)
    # damaged streams, which Python's zlib refuses too, and their messages
    def bad(label, stream, message, width=2, height=1):
        try:
            zlib.decompress(stream)
            raise AssertionError("zlib reads " + label)
        except zlib.error:
            pass
        cases.append(("image data: " + label, [b"-t", b"txt", b"in"], {b"in": rgb_png(stream, width, height)},
                      "pipe", b"", b"in: " + message + b"\n", 1))
    damaged = b"the image data is damaged"
    bad("a match further back than the stream has made", Deflated().fixed([0, 1, 2, (3, 4)], last=True).end(),
        damaged)
    bad("a match 32,768 back after 10 bytes", Deflated().fixed([0] + [1] * 9 + [(3, 32768)], last=True).end(),
        damaged, width=5, height=1)
    bad("its check does not match, after fixed codes", Deflated().fixed([0] + [7] * 6, last=True).end(adler=1),
        b"the image data is damaged: its check does not match")
    d = Deflated().bits(1, 1).bits(2, 2).bits(0, 5).bits(0, 5).bits(15, 4)
    for _ in range(19):
        d.bits(1, 3)  # nineteen code lengths of 1: more codes than 1 bit has
    bad("a dynamic block's code lengths, more than their bits allow", d.end(), damaged)
    d = Deflated().bits(1, 1).bits(2, 2).bits(0, 5).bits(0, 5).bits(0, 4)
    for _ in range(4):
        d.bits(2, 3)  # 16, 17, 18 and 0, each 2 bits long: 0 is 00, 16 is 01
    d.code(1, 2)  # 16 first: no length before it to repeat
    bad("a dynamic block's lengths that repeat the one before the first", d.end(), damaged)
    bad("a block of type 3", Deflated().bits(1, 1).bits(3, 2).end(), damaged)
    bad("a stored block's length and its complement apart",
        Deflated().bits(1, 1).bits(0, 2).bits(0, 5).bits(7, 16).bits(7, 16).end(), damaged)
    d = Deflated().bits(1, 1).bits(1, 2)
    d.code(0xC0 + 286 - 280, 8)
    bad("length code 286", d.end(), damaged)
    d = Deflated().fixed([0, 1, 2])
    d.bits(1, 1).bits(1, 2)
    d.symbol(257)
    d.code(30, 5)
    bad("distance code 30", d.end(), damaged)
    bad("cut in a stored block", Deflated().stored(bytes(7), last=True).end()[:8], b"truncated")
    return cases


# --- a palette as it is: its size, alpha and names ---------------------------

# PICO-8's 16 colours, as Lospec's hex list gives them
PICO8 = [(0x00, 0x00, 0x00), (0x1d, 0x2b, 0x53), (0x7e, 0x25, 0x53), (0x00, 0x87, 0x51), (0xab, 0x52, 0x36),
         (0x5f, 0x57, 0x4f), (0xc2, 0xc3, 0xc7), (0xff, 0xf1, 0xe8), (0xff, 0x00, 0x4d), (0xff, 0xa3, 0x00),
         (0xff, 0xec, 0x27), (0x00, 0xe4, 0x36), (0x29, 0xad, 0xff), (0x83, 0x76, 0x9c), (0xff, 0x77, 0xa8),
         (0xff, 0xcc, 0xaa)]
P8 = [c + (255, None) for c in PICO8]
P8_HEX = hex_of(P8)
# a palette as Aseprite saves it with alpha: Channels: RGBA, four numbers
# a colour, a name or none
ASEPRITE = [(0, 0, 0, 0, b"Transparent"), (254, 91, 89, 255, None), (247, 165, 71, 255, None),
            (243, 206, 82, 128, b"Yellow")]
ASEPRITE_GPL = (b"GIMP Palette\nChannels: RGBA\n#\n  0   0   0   0 Transparent\n254  91  89 255\n"
                b"247 165  71 255 \n243 206  82 128 Yellow\n")


def palette_cases(nl):
    """Each format written at the palette's own size, with what it holds
    of alpha and names; -n, -s, -i; and files as people bring them."""
    text = lambda b: b.replace(b"\n", nl)
    def out(label, args, data, want, name=b"in"):
        return ("palette: " + label, args + [name], {name: data}, "pipe", want, b"", 0)
    def bad(label, args, data, message, name=b"in"):
        return ("palette: " + label, args + [name], {name: data}, "pipe", b"", message, 1)
    long_name = "é".encode() * 40
    big = b"GIMP Palette\nName: Big\n#\n" + b"".join(b"%d %d 7 c%d\n" % (i % 256, i // 256, i) for i in range(300))
    cases = [
        out("16 colours to gpl", [b"-t", b"gpl"], P8_HEX, text(gpl_of(P8))),
        out("16 colours to hex", [b"-t", b"hex"], P8_HEX, text(P8_HEX)),
        out("16 colours to txt", [b"-t", b"txt"], P8_HEX, text(txt_palette(P8))),
        out("16 colours to act, its 772 bytes with their count", [b"-t", b"act"], P8_HEX, act_of(P8)),
        out("16 colours to riff", [b"-t", b"riff"], P8_HEX, riff_of(P8)),
        out("16 colours to png, one row of 16", [b"-t", b"png"], P8_HEX, swatch_of(P8)),
        out("16 colours to raw, 768 bytes, padded with black", [b"-t", b"raw"], P8_HEX,
            bytes(b for c in PICO8 for b in c).ljust(768, b"\0")),
        out("5 colours to png, one row of 5", [b"-t", b"png"], hex_of(P8[:5]), swatch_of(P8[:5])),
        out("20 colours to png: the cells past the last repeat it", [b"-t", b"png"], hex_of(P8 + P8[:4]),
            swatch_of(P8 + P8[:4])),
        out("Aseprite's RGBA to gpl: alpha and names kept", [b"-t", b"gpl"], ASEPRITE_GPL, text(gpl_of(ASEPRITE))),
        out("Aseprite's RGBA to txt: alpha kept", [b"-t", b"txt"], ASEPRITE_GPL, text(txt_palette(ASEPRITE))),
        out("Aseprite's RGBA to png: alpha in tRNS", [b"-t", b"png"], ASEPRITE_GPL, swatch_of(ASEPRITE)),
        out("Aseprite's RGBA to act: partial alpha, no transparent index", [b"-t", b"act"], ASEPRITE_GPL,
            act_of(ASEPRITE)),
        out("one transparent colour to act: its index", [b"-t", b"act"], txt_palette(P8[:3] + [(1, 2, 3, 0, None)]),
            act_of(P8[:3] + [(1, 2, 3, 0, None)])),
        out("a GIMP palette's Name and names kept", [b"-t", b"gpl"],
            gpl_of([(1, 2, 3, 255, b"Sky blue"), (4, 5, 6, 255, b"\xc3\xb1and\xc3\xba")], b"Game"),
            text(gpl_of([(1, 2, 3, 255, b"Sky blue"), (4, 5, 6, 255, b"\xc3\xb1and\xc3\xba")], b"Game"))),
        out("a Latin-1 file name made UTF-8", [b"-t", b"gpl"], P8_HEX, text(gpl_of(P8, b"\xc3\xb1and\xc3\xba")),
            name=b"\xf1and\xfa.hex") + (BYTE_NAMES,),
        out("a name cut to 63 bytes, between characters", [b"-t", b"gpl"],
            gpl_of([(0, 0, 0, 255, long_name)], b"x"), text(gpl_of([(0, 0, 0, 255, long_name[:62])], b"x"))),
        out("-n 20 pads with black", [b"-n", b"20", b"-t", b"hex"], P8_HEX,
            text(hex_of(P8 + [(0, 0, 0, 255, None)] * 4))),
        out("-n 4 takes the first 4", [b"-n4", b"-t", b"gpl"], P8_HEX, text(gpl_of(P8[:4]))),
        out("-n 16 writes a raw palette of 48 bytes", [b"-n", b"16", b"-t", b"raw"], P8_HEX,
            bytes(b for c in PICO8 for b in c)),
        out("-n 16 reads a raw palette of 48 bytes", [b"-n", b"16", b"-t", b"hex"],
            bytes(b for c in PICO8 for b in c), text(P8_HEX)),
        out("-n 2 -k 3 steps 6 bytes a palette", [b"-n", b"2", b"-k", b"3", b"-t", b"hex"], bytes(range(48)),
            text(b"121314\n151617\n")),
        out("-n 256 takes the first 256 of 300", [b"-n", b"256", b"-t", b"hex"], big,
            text(b"".join(b"%02x%02x07\n" % (i % 256, i // 256) for i in range(256)))),
        out("300 colours read whole", [b"-t", b"hex"], big,
            text(b"".join(b"%02x%02x07\n" % (i % 256, i // 256) for i in range(300)))),
        bad("-n 0", [b"-n", b"0", b"-t", b"hex"], P8_HEX,
            b"palconv: -n takes a number from 1 to 65535, not '0'\n" + USAGE),
        bad("-n 65536", [b"-n", b"65536", b"-t", b"hex"], P8_HEX,
            b"palconv: -n takes a number from 1 to 65535, not '65536'\n" + USAGE),
        bad("-s 65", [b"-s", b"65", b"-t", b"png"], P8_HEX, b"palconv: -s takes a number from 1 to 64, not '65'\n" + USAGE),
        bad("-s with another format", [b"-s", b"8", b"-t", b"gpl"], P8_HEX,
            b"palconv: -s scales a PNG: it needs -t png\n" + USAGE),
        # palconv -i: what it finds
        out("-i on a hex list", [b"-i"], P8_HEX, text(b"hex, 16 colours\n")),
        out("-i on Aseprite's RGBA", [b"-i"], ASEPRITE_GPL, text(b"gpl, 4 colours, alpha, names\n")),
        out("-i on one colour", [b"-i"], b"#abcdef\n", text(b"hex, 1 colour\n")),
        out("-i on a raw palette", [b"-i"], ORDER, text(b"raw, 256 colours\n")),
        out("-i on a colour table of 772 bytes", [b"-i"], ORDER[:48] + bytes(720) + struct.pack(">HH", 16, 3),
            text(b"act, 16 colours, alpha\n")),
        out("-i -n 8", [b"-i", b"-n", b"8"], ORDER, text(b"raw, 8 colours\n")),
        out("-i on its own PNG", [b"-i"], swatch_of(ASEPRITE), text(b"png, 4 colours, alpha\n")),
        bad("-i on a JPEG", [b"-i"], b"\xff\xd8\xff\xe0\x00\x10JFIF\x00" + bytes(900),
            of(b"in", b"a JPEG image: palconv reads the palettes of GIF, BMP, PCX, TGA and PNG images")),
        bad("-i with -t", [b"-i", b"-t", b"gpl"], P8_HEX, b"palconv: -i takes no -t, -q, -s or -d\n" + USAGE),
        ("palette: --version", [b"--version"], {}, "pipe", text(b"palconv 1.0.0\n"), b"", 0),
        ("palette: - with nothing on standard input", [b"-t", b"gpl", b"-"], {}, "pipe", b"",
         of(b"-", b"fewer than 768 bytes: not a raw palette"), 1),
    ]
    # each case of the issue that found a wrong palette, or none
    cases += [
        out("a blank line before Paint.NET's first comment", [b"-t", b"hex"], b"\n;\n" + b"FF102030\n" * 85,
            text(b"102030\n" * 85)),
        out("a hex list whose first colour ends after byte 64", [b"-t", b"hex"], b"\n" * 60 + b"  #ABCDEF\n",
            text(b"abcdef\n")),
        bad("a NUL byte in a text palette", [b"-t", b"hex"], b"000000\n" * 10 + b"\0abcdef\n" + b"123456\n",
            at(b"in", 11, b"a control byte (0x00) in the text")),
        bad("a text of no palette format", [b"-t", b"raw"], b"Palettes to convert on Monday.\n" * 40,
            at(b"in", 1, b"a text, not a GIMP, Paint.NET or hex palette")),
        bad("a JPEG image", [b"-t", b"raw"], b"\xff\xd8\xff\xdb" + bytes(1000),
            of(b"in", b"a JPEG image: palconv reads the palettes of GIF, BMP, PCX, TGA and PNG images")),
        bad("a ZIP archive", [b"-t", b"raw"], b"PK\x03\x04" + bytes(1000),
            of(b"in", b"a ZIP archive: unpack it, and give palconv the palettes in it")),
        bad("a text in UTF-16", [b"-t", b"raw"], "GIMP Palette\n1 2 3 x\n".encode("utf-16"),
            of(b"in", b"a text in UTF-16: save it as UTF-8, which palconv reads")),
        out("-f raw still reads any file as raw", [b"-f", b"raw", b"-t", b"hex"], b"\xff\xd8\xff\xdb" + bytes(764),
            text(b"ffd8ff\ndb0000\n" + b"000000\n" * 254)),
    ]
    # a file that says what it is, is that; raw only at a raw palette's size
    latin1 = b"GIMP Palette\nName: Caf\xe9\n#\n1 2 3 Cr\xe8me\n"
    not_raw = b" bytes: not a raw palette (768 bytes, or a lump of them); -f raw reads it"
    gimp = "GIMP Palette\n1 2 3 x\n"
    cases += [
        out("a GIMP palette in Latin-1: its names made UTF-8", [b"-t", b"gpl"], latin1,
            text(gpl_of([(1, 2, 3, 255, "Crème".encode())], "Café".encode()))),
        out("a GIMP palette in Latin-1 of a raw palette's size", [b"-t", b"gpl"], latin1.ljust(768, b"#"),
            text(gpl_of([(1, 2, 3, 255, "Crème".encode())], "Café".encode()))),
        bad("a NUL in a GIMP palette's name", [b"-t", b"gpl"], b"GIMP Palette\nName: a\0b\n1 2 3\n",
            at(b"in", 2, b"a control byte (0x00) in the text")),
        bad("a NUL in a GIMP palette of a raw palette's size", [b"-t", b"gpl"],
            (b"GIMP Palette\n#\0\n1 2 3\n").ljust(768, b"#"), at(b"in", 2, b"a control byte (0x00) in the text")),
        out("Paint.NET's Palette Name kept", [b"-t", b"gpl"], b";paint.net Palette File\n;Palette Name: Sunset\n"
            b";Colors: 1\nFF102030\n", text(gpl_of([(16, 32, 48, 255, None)], b"Sunset"))),
        out("Paint.NET's Palette Name through its own output", [b"-t", b"txt"],
            b";Palette Name: Sunset\nFF102030\n", text(txt_of([(16, 32, 48, 255)], b"Sunset"))),
    ] + [bad(label, [b"-t", b"gpl"], data, of(b"in", b"a text in UTF-%d: save it as UTF-8, which palconv reads" % bits))
         for label, data, bits in [
             ("UTF-16 LE with no BOM", gimp.encode("utf-16-le"), 16),
             ("UTF-16 BE with no BOM", gimp.encode("utf-16-be"), 16),
             ("UTF-16 BE with its BOM", gimp.encode("utf-16-be").join([b"\xfe\xff", b""]), 16),
             ("UTF-32 with its BOM", gimp.encode("utf-32"), 32),
             ("UTF-32 BE with no BOM", gimp.encode("utf-32-be"), 32),
             ("UTF-16 LE of a raw palette's size", (gimp * 40).encode("utf-16-le")[:768], 16)]
    ] + [bad(label, args, data, of(b"in", message)) for label, args, data, message in [
        ("1,000 bytes that no reader knows", [b"-t", b"gpl"], bytes(range(250)) * 4, b"1,000" + not_raw),
        ("769 bytes", [b"-t", b"gpl"], ORDER + b"\0", b"769" + not_raw),
        ("772 bytes of no colour table", [b"-t", b"gpl"], ORDER + b"\0\0\0\0", b"772" + not_raw),
        ("a lump past 16 KiB and 5 bytes", [b"-t", b"gpl"], ORDER * 30 + bytes(5), b"23,045" + not_raw),
        ("-n 16 on 50 bytes", [b"-n", b"16", b"-t", b"gpl"], bytes(50),
         b"50 bytes: not a raw palette of 16 colours (48 bytes, or a lump of them); -f raw reads it")]
    ] + [
        out("-n 16 on a lump of two", [b"-n", b"16", b"-k", b"1", b"-t", b"hex"], bytes(48) + b"\1" * 48,
            text(b"010101\n" * 16)),
        out("-f raw on 1,000 bytes: the first 768", [b"-f", b"raw", b"-t", b"raw"], bytes(range(250)) * 4,
            (bytes(range(250)) * 4)[:768]),
    ]
    return cases


def palette_chains(nl):
    """Through a format and back: (label, format, input, -t of the way
    back, what it must give)."""
    p8_gpl = gpl_of(P8, b"in")
    named = gpl_of(ASEPRITE, b"in")
    return [("16 colours through %s and back to hex" % f, f, P8_HEX, "hex", P8_HEX)
            for f in ["gpl", "act", "png", "txt", "riff", "hex"]] + [
        ("16 colours through raw -n 16 and back", "raw", P8_HEX, "hex", P8_HEX),
        ("Aseprite's RGBA through gpl and back: alpha and names", "gpl", ASEPRITE_GPL, "gpl", named),
        ("Aseprite's RGBA through txt and back: alpha", "txt", ASEPRITE_GPL, "gpl",
         gpl_of([c[:4] + (None,) for c in ASEPRITE])),
        ("Aseprite's RGBA through png and back: alpha", "png", ASEPRITE_GPL, "gpl",
         gpl_of([c[:4] + (None,) for c in ASEPRITE])),
        ("a GIMP palette of 16 through png and back", "png", p8_gpl, "gpl", p8_gpl),
    ]


# a file name that is not UTF-8, which Windows' names and WASI's cannot be
BYTE_NAMES = "bytes"


def inflated(png):
    """A PNG's chunks, with its image data inflated: what a program that
    reads it sees, however it was compressed."""
    parts, at = [], 8
    data = b""
    while at < len(png):
        n = struct.unpack(">I", png[at:at + 4])[0]
        kind, body = png[at + 4:at + 8], png[at + 8:at + 8 + n]
        assert zlib.crc32(kind + body) == struct.unpack(">I", png[at + 8 + n:at + 12 + n])[0]
        if kind == b"IDAT":
            data += body
        else:
            parts.append((kind, body))
        at += 12 + n
    return png[:8], parts, zlib.decompress(data)


def swatches():
    """-s S of 2 to 64, the image data deflated: the same chunks and
    pixels as a swatch of stored blocks."""
    grey = [(i, i, i, 255, None) for i in range(256)]
    return [("-s %d of %d colours" % (size, len(colours)), size, colours)
            for size, colours in ((2, P8), (3, P8[:5]), (4, ASEPRITE), (5, grey[:20]), (64, grey))]


def palette(runner, _group, tally):
    nl = b"\r\n" if runner.windows else b"\n"
    skip = dict(SKIPS) if runner.windows else {}
    if runner.windows or runner.wasi:
        skip[BYTE_NAMES] = "its file names are Unicode: none is Latin-1"
    harness.table(runner, tally, palette_cases(nl), skip=skip, binary=True)
    for label, fmt, data, back, want in palette_chains(nl):
        size = [b"-n", b"16"] if fmt == "raw" else []
        verdict, got, notes = runner.attempt(size + [b"-t", fmt.encode(), b"in"], {b"in": data}, "pipe",
                                             lambda g: g[1:] == (b"", 0))
        if verdict != "fail":
            step = got[0]
            want_nl = want.replace(b"\n", nl)
            verdict, got, notes = runner.attempt(size + [b"-t", back.encode(), b"in"], {b"in": step}, "pipe",
                                                 lambda g, w=want_nl: g == (w, b"", 0))
        tally.add(verdict)
        harness.report(verdict, "palette: " + label, notes, None, got)
    for label, size, colours in swatches():
        data = b"".join(b"%02x%02x%02x%02x\n" % (c[3], c[0], c[1], c[2]) for c in colours)
        want = inflated(swatch_of(colours, size))
        verdict, got, notes = runner.attempt([b"-s", b"%d" % size, b"-t", b"png", b"in.txt"], {b"in.txt": data},
                                             "pipe", lambda g, w=want: g[1:] == (b"", 0) and inflated(g[0]) == w)
        tally.add(verdict)
        harness.report(verdict, "palette: " + label + ", deflated", notes, None, got)


# --- -d: many files in one run -------------------------------------------------


def batch_cases(nl, too_long=b"File name too long"):
    """(label, arguments, files, standard input, status, the messages, the
    folder's files after the run, flags): -d DIR writes each result
    there, and leaves nothing else; the inputs stay as they were."""
    text = lambda b: b.replace(b"\n", nl)
    g = lambda colours, title: text(gpl_of(colours, title))
    bad = b"000000\n" * 10 + b"\0\n"
    a, b = P8[:2], P8[2:5]
    a_hex, b_hex = hex_of(a), hex_of(b)
    inputs = {b"in/": None, b"in/a.hex": a_hex, b"in/b.hex": b_hex}
    tree = tree_of(g)
    cases = [
        ("a folder with one bad file: the others still convert",
         [b"-t", b"gpl", b"-d", b"out", b"in/a.hex", b"in/bad.hex", b"in/b.hex"],
         {**inputs, b"out": None, b"in/bad.hex": bad}, None, 1,
         at(b"in/bad.hex", 11, b"a control byte (0x00) in the text"),
         {**inputs, b"out/": None, b"in/bad.hex": bad, b"out/a.gpl": g(a, b"a"), b"out/b.gpl": g(b, b"b")}),
        ("more than 256 colours to raw: that one refused by name, the others convert",
         [b"-t", b"raw", b"-d", b"out", b"big.hex", b"in/a.hex"],
         {**inputs, b"out": None, b"big.hex": hex_of(P8 * 19)}, None, 1,
         b"big.hex: 304 colours: raw holds 256; -n 256 takes the first 256, -q 256 reduces them to 256\n",
         {**inputs, b"out/": None, b"big.hex": hex_of(P8 * 19),
          b"out/a.raw": bytes(v for c in a for v in c[:3]).ljust(768, b"\0")}),
        ("names as the page gives them, a clash but for case made NAME (1)",
         [b"-t", b"riff", b"-d", b"out/", b"in/a.hex", b"sub/a.hex", b"A.gpl"],
         {b"out": None, b"in/a.hex": a_hex, b"sub/a.hex": b_hex, b"A.gpl": g(a, b"A")}, None, 0, b"",
         {b"out/": None, b"in/": None, b"sub/": None, b"in/a.hex": a_hex, b"sub/a.hex": b_hex, b"A.gpl": g(a, b"A"),
          b"out/a-riff.pal": riff_of(a), b"out/a-riff (1).pal": riff_of(b), b"out/A-riff (2).pal": riff_of(a)}),
        ("a result replaces the one a run before left",
         [b"-t", b"hex", b"-d", b"out", b"in/a.hex"], {b"in/a.hex": a_hex, b"out/a.hex": b"old\n"}, None, 0, b"",
         {b"in/": None, b"out/": None, b"in/a.hex": a_hex, b"out/a.hex": text(a_hex)}),
        ("-k K names palette K's results NAME-K", [b"-k", b"1", b"-t", b"hex", b"-d", b"out", b"lump.raw"],
         {b"lump.raw": ORDER + GREY, b"out": None}, None, 0, b"",
         {b"out/": None, b"lump.raw": ORDER + GREY, b"out/lump-1.hex": text(hexlist(GREY))}),
        ("- reads standard input, its result named stdin", [b"-t", b"gpl", b"-d", b"out", b"-"], {b"out": None},
         a_hex, 0, b"", {b"out/": None, b"out/stdin.gpl": g(a, b"stdin")}),
        ("names like options, after --", [b"-t", b"hex", b"-d", b"out", b"--", b"-h", b"-t", b"--", b"-dark.gpl"],
         {b"out": None, b"-h": a_hex, b"-t": a_hex, b"--": b_hex, b"-dark.gpl": g(b, b"x")}, None, 0, b"",
         {b"out/": None, b"-h": a_hex, b"-t": a_hex, b"--": b_hex, b"-dark.gpl": g(b, b"x"),
          b"out/-h.hex": text(a_hex), b"out/-t.hex": text(a_hex), b"out/--.hex": text(b_hex),
          b"out/-dark.hex": text(b_hex)}),
        # an input is never replaced, however DIR names its folder
        ("a result in its own input's place is refused", [b"-t", b"gpl", b"-d", b".", b"p.gpl"],
         {b"p.gpl": g(a, b"p")}, None, 1, b"p.gpl: './p.gpl' is an input of this run: palconv will not replace it\n",
         {b"p.gpl": g(a, b"p")}),
        ("and through a link to its folder", [b"-t", b"gpl", b"-d", b"link", b"p.gpl"],
         {b"p.gpl": g(a, b"p"), b"link": harness.Link(".")}, None, 1,
         b"p.gpl: 'link/p.gpl' is an input of this run: palconv will not replace it\n",
         {b"p.gpl": g(a, b"p"), b"link/": None}, NATIVE),
        ("and in another input's place, before that one is read", [b"-t", b"gpl", b"-d", b".", b"p.hex", b"p.gpl"],
         {b"p.hex": a_hex, b"p.gpl": g(b, b"p")}, None, 1,
         b"p.hex: './p.gpl' is an input of this run: palconv will not replace it\n"
         b"p.gpl: './p.gpl' is an input of this run: palconv will not replace it\n",
         {b"p.hex": a_hex, b"p.gpl": g(b, b"p")}),
        ("a folder that is not there", [b"-t", b"gpl", b"-d", b"nowhere", b"in/a.hex"], inputs, None, 1,
         b"palconv: unable to write in the folder 'nowhere'\n", inputs),
        ("a file for a folder", [b"-t", b"gpl", b"-d", b"in/b.hex", b"in/a.hex"], inputs, None, 1,
         b"palconv: unable to write in the folder 'in/b.hex'\n", inputs),
        ("a folder no one may write in, root included", [b"-t", b"gpl", b"-d", b"/proc", b"in/a.hex"], inputs, None, 1,
         b"palconv: unable to write in the folder '/proc'\n", inputs, LINUX),
        ("a folder that cannot be written", [b"-t", b"gpl", b"-d", b"locked", b"in/a.hex"],
         {**inputs, b"locked": None}, None, 1, b"palconv: unable to write in the folder 'locked'\n",
         {**inputs, b"locked/": None}, LOCKED),
        ("- among other files", [b"-t", b"gpl", b"-d", b"out", b"-", b"in/a.hex"], {**inputs, b"out": None},
         None, 1, b"palconv: - (standard input) is read alone, not with other files\n" + USAGE,
         {**inputs, b"out/": None}),
        # cmd.exe gives palconv.exe its wildcards as they are
        ("* and ? expanded on Windows", [b"-t", b"hex", b"-d", b"out", b"in/a.h?x", b"in/b*"],
         {**inputs, b"out": None}, None, 0, b"",
         {**inputs, b"out/": None, b"out/a.hex": text(a_hex), b"out/b.hex": text(b_hex)}, WILDCARD),
        # an input is never replaced, by whatever name it was given
        ("an input given by a link of another name is not replaced; the others convert",
         [b"-t", b"gpl", b"-d", b"o", b"x/a.hex", b"link.gpl"],
         {b"o/a.gpl": g(a, b"a"), b"x/a.hex": b_hex, b"link.gpl": harness.Link("o/a.gpl")}, None, 1,
         b"x/a.hex: 'o/a.gpl' is an input of this run: palconv will not replace it\n",
         {b"o/": None, b"x/": None, b"o/a.gpl": g(a, b"a"), b"x/a.hex": b_hex, b"link.gpl": g(a, b"a"),
          b"o/link.gpl": g(a, b"a")}),
        ("nor one given by a hard link", [b"-t", b"gpl", b"-d", b"o", b"x/a.hex", b"hard.gpl"],
         {b"o/a.gpl": g(a, b"a"), b"x/a.hex": b_hex, b"hard.gpl": harness.HardLink(b"o/a.gpl")}, None, 1,
         b"x/a.hex: 'o/a.gpl' is an input of this run: palconv will not replace it\n",
         {b"o/": None, b"x/": None, b"o/a.gpl": g(a, b"a"), b"x/a.hex": b_hex, b"hard.gpl": g(a, b"a"),
          b"o/hard.gpl": g(a, b"a")}),
        ("a name with a line end: its message stays one line", [b"-t", b"gpl", b"-d", b".", b"p\nq.gpl"],
         {b"p\nq.gpl": g(a, b"p")}, None, 1,
         b"p\\nq.gpl: './p\\nq.gpl' is an input of this run: palconv will not replace it\n",
         {b"p\nq.gpl": g(a, b"p")}, CONTROL),
        ("a result's name too long for the system: why, in its words", [b"-t", b"riff", b"-d", b"out", LONG + b".h"],
         {LONG + b".h": a_hex, b"out": None}, None, 1,
         LONG + b".h: unable to write 'out/" + LONG + b"-riff.pal': " + too_long + b"\n",
         {LONG + b".h": a_hex, b"out/": None}, REASON),
        # a folder: its files and its folders' files, by name byte by byte,
        # the dot-files and DIR in it passed over
        ("a folder: the same tree under DIR, by name byte by byte, a bad file named, DIR in it left alone",
         [b"-t", b"gpl", b"-d", b"pal/out", b"pal"], {**tree, b"pal/sprites/bad.hex": bad}, None, 1,
         at(b"pal/sprites/bad.hex", 11, b"a control byte (0x00) in the text"),
         {**folders(tree), b"pal/sprites/bad.hex": bad, b"pal/out/B.gpl": g(b, b"B"),
          b"pal/out/b (1).gpl": g(a, b"b"), b"pal/out/sprites/": None, b"pal/out/sprites/title.gpl": g(b, b"title"),
          b"pal/out/sprites/deep/": None, b"pal/out/sprites/deep/z.gpl": g(a, b"z")}),
        ("a folder beside a file: one clash of names, in DIR", [b"-t", b"hex", b"-d", b"out", b"B.gpl", b"pal/"],
         {**tree, b"B.gpl": g(a, b"B"), b"out": None}, None, 0, b"",
         {**folders(tree), b"B.gpl": g(a, b"B"), b"out/": None, b"out/B.hex": text(a_hex),
          b"out/B (1).hex": text(b_hex), b"out/b (2).hex": text(a_hex), b"out/sprites/": None,
          b"out/sprites/title.hex": text(b_hex), b"out/sprites/deep/": None, b"out/sprites/deep/z.hex": text(a_hex),
          b"out/out/": None, b"out/out/keep.hex": text(a_hex)}),
        ("a folder that links to one it is in is not walked again", [b"-t", b"hex", b"-d", b"out", b"pal"],
         {b"pal/a.hex": a_hex, b"pal/sub": None, b"pal/sub/up": harness.Link(".."), b"out": None}, None, 1,
         b"pal/sub/up: a link to a folder it is in: not walked again\n",
         {b"pal/": None, b"pal/sub/": None, b"pal/sub/up/": None, b"pal/a.hex": a_hex, b"out/": None,
          b"out/a.hex": text(a_hex)}),
    ]
    return cases


# a name too long for a file's name on most systems, with a result's end
LONG = b"x" * 250
# a folder of palettes: files that sort otherwise by case, dot-files and a
# dot-folder, a folder in a folder, and DIR in it, holding a palette
TREE_A, TREE_B = hex_of(P8[:2]), hex_of(P8[2:5])


def tree_of(g):
    return {b"pal/b.hex": TREE_A, b"pal/B.gpl": g(P8[2:5], b"B"), b"pal/sprites/title.hex": TREE_B,
            b"pal/sprites/deep/z.hex": TREE_A, b"pal/.dot.hex": TREE_A, b"pal/.hid/c.hex": TREE_A,
            b"pal/sprites/.x.hex": TREE_B, b"pal/out/keep.hex": TREE_A}


def folders(files):
    """files, and the folders they are in"""
    tree = dict(files)
    for name in files:
        parts = name.split(b"/")
        for i in range(1, len(parts)):
            tree[b"/".join(parts[:i]) + b"/"] = None
    return tree


# what some systems cannot show: a locked folder to root, who may write in
# it anyway; wildcards anywhere but Windows, where the shell expands them
LOCKED, WILDCARD, LINUX = "locked", "wildcard", "linux"
# a control byte in a file's name, which Windows' names cannot hold; a
# reason of the C library's, in its words
CONTROL, REASON = "control", "reason"


def batch(runner, _group, tally):
    nl = b"\r\n" if runner.windows else b"\n"
    skip = dict(SKIPS if runner.windows else {})
    if not runner.windows:
        skip[WILDCARD] = "a POSIX shell expands wildcards itself: palconv.exe does, on Windows"
    if runner.windows:
        skip[LINUX] = "Windows has no /proc"
    elif not os.path.exists("/proc/self"):
        skip[LINUX] = "/proc is not mounted here (a chroot): root may write in its empty folder"
    if runner.windows:
        skip[CONTROL] = "Windows' file names hold no control bytes"
        skip[REASON] = "msvcrt words the system's reasons otherwise, and Windows' names are shorter"
    if runner.windows or os.geteuid() == 0:
        skip[LOCKED] = "root writes in a folder of mode 0555" if not runner.windows else \
            "wine does not keep a folder's mode from its owner"
    runner.collect = True
    try:
        for case in batch_cases(nl, b"Filename too long" if runner.wasi else b"File name too long"):
            label, args, files, stdin, status, err, tree = case[:7]
            if harness.skipped(tally, "batch: " + label, case[7:], skip):
                continue
            runner.stdin = stdin
            want = (b"", runner.nl(err), status)
            def good(got, want=want, tree=tree):
                return got == want and runner.tree == tree
            locked = LOCKED in case[7:]
            if locked:
                runner.before_run = lambda folder: os.chmod(os.path.join(folder, "locked"), 0o555)
            verdict, got, notes = runner.attempt(args, files, "pipe", good)
            runner.before_run = None
            if verdict == "fail":
                notes = notes + ["folder: %r" % sorted(runner.tree.items())[:20]]
            tally.add(verdict)
            harness.report(verdict, "batch: " + label, notes, want, got)
    finally:
        runner.collect, runner.stdin = False, None
    processes(runner, tally)


# --- -d as a process: its time, a signal, a closed stderr, a full disk ----------


def palettes_in(folder, names, data):
    for name in names:
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def started(runner, args, folder, **kw):
    """The program started on args in folder, as a process of its own."""
    return subprocess.Popen(runner.command + args, cwd=folder, stdin=subprocess.DEVNULL, **kw)


def timed_run(runner, args, folder):
    """The best of three runs of -d on args into a fresh out, in seconds."""
    best = None
    for _ in range(3):
        shutil.rmtree(os.path.join(folder, "out"), ignore_errors=True)
        os.mkdir(os.path.join(folder, "out"))
        start = time.perf_counter()
        p = started(runner, [b"-t", b"gpl", b"-d", b"out"] + args, folder, stdout=subprocess.DEVNULL,
                    stderr=subprocess.PIPE)
        err = p.communicate(timeout=300)[1]
        took = time.perf_counter() - start
        if p.returncode != 0:
            raise AssertionError("status %r: %r" % (p.returncode, err[-300:]))
        best = took if best is None else min(best, took)
    return best


def repeats(runner, folder):
    """4,000 files of one name take at most 3 times as long as 4,000 of
    distinct names: choosing NAME (n) costs no more for the 4,000th."""
    n = 4000
    one = [b"d%04d/palette.hex" % i for i in range(n)]
    distinct = [b"p%04d.hex" % i for i in range(n)]
    palettes_in(os.fsencode(folder), one + distinct, hex_of(P8[:2]))
    same, apart = timed_run(runner, one, folder), timed_run(runner, distinct, folder)
    got = sorted(os.listdir(os.path.join(folder, "out")))
    timed_run(runner, one, folder)
    names = set(os.listdir(os.path.join(folder, "out")))
    want = {"palette.gpl"} | {"palette (%d).gpl" % i for i in range(1, n)}
    good = same <= 3 * apart and names == want and len(got) == n
    return good, ["4,000 of one name: %.3f s, of distinct names: %.3f s (%.1f x; at most 3)"
                  % (same, apart, same / apart)] + ([] if names == want else ["names: %r" % sorted(names)[:5]])


def terminated(runner, folder):
    """SIGTERM mid-run, five times: the run ends by it, leaves no
    temporary file, and each result it left is whole."""
    n = 20000
    names = [b"p%05d.hex" % i for i in range(n)]
    palettes_in(os.fsencode(folder), [b"in/" + name for name in names], hex_of(P8[:2]))
    notes, good = [], True
    for attempt in range(5):
        out = os.path.join(folder, "out")
        shutil.rmtree(out, ignore_errors=True)
        os.mkdir(out)
        p = started(runner, [b"-t", b"gpl", b"-d", b"out", b"in"], folder, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 60
        while not os.listdir(out) and p.poll() is None and time.monotonic() < deadline:
            time.sleep(0.001)
        p.send_signal(signal.SIGTERM)
        err = p.communicate(timeout=120)[1]
        left = os.listdir(out)
        temps = [name for name in left if name.startswith("~palconv")]
        broken = []
        for name in left:
            if name.startswith("~palconv"):
                continue
            with open(os.path.join(out, name), "rb") as f:
                if f.read() != gpl_of(P8[:2], os.fsencode(name[:-4])):
                    broken.append(name)
        notes.append("run %d: status %r, %d results, temporary files %r, broken results %r%s"
                     % (attempt + 1, p.returncode, len(left), temps, broken[:3], ", stderr %r" % err[:200] if err else ""))
        good = good and p.returncode == -signal.SIGTERM and not temps and not broken and len(left) < n and not err
    return good, notes


def closed_stderr(runner, folder):
    """Standard error a pipe its reader closed: the failures first, and
    every good file still converted, status 1."""
    bad = [b"a%02d.hex" % i for i in range(20)]
    good_names = [b"b%03d.hex" % i for i in range(300)]
    palettes_in(os.fsencode(folder), bad, b"nothing\n")
    palettes_in(os.fsencode(folder), good_names, hex_of(P8[:2]))
    os.mkdir(os.path.join(folder, "out"))
    r, w = os.pipe()
    os.close(r)
    try:
        p = started(runner, [b"-t", b"gpl", b"-d", b"out"] + bad + good_names, folder, stderr=w)
    finally:
        os.close(w)
    p.wait(timeout=120)
    made = sorted(os.listdir(os.path.join(folder, "out")))
    want = sorted("b%03d.gpl" % i for i in range(300))
    return p.returncode == 1 and made == want, ["status %r, %d of 300 converted" % (p.returncode, len(made))]


def full_disk(runner, folder):
    """DIR on a file system of 4 KiB, mounted for the case: a result too
    big says why, and leaves nothing; a small one still fits."""
    out = os.path.join(folder, "out")
    os.mkdir(out)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4k", "tmpfs", out], capture_output=True)
    if mounted.returncode != 0:
        return None, ["mount failed: %s" % mounted.stderr.decode(errors="replace").strip()]
    try:
        palettes_in(os.fsencode(folder), [b"big.raw"], ORDER)
        palettes_in(os.fsencode(folder), [b"small.hex"], hex_of(P8[:2]))
        p = started(runner, [b"-t", b"gpl", b"-d", b"out", b"big.raw", b"small.hex"], folder,
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        got_out, err = p.communicate(timeout=120)
        left = sorted(os.listdir(out))
        small = open(os.path.join(out, "small.gpl"), "rb").read() if "small.gpl" in left else None
    finally:
        subprocess.run(["umount", out], check=True)
    want = runner.nl(b"big.raw: unable to write 'out/big.gpl': No space left on device\n")
    if runner.windows:  # wine's msvcrt gives the full disk's write as EINVAL
        said = re.fullmatch(rb"big\.raw: unable to write 'out/big\.gpl': [^\r\n]+\r\n", err)
        want = err if said else want
    good = (got_out, err, p.returncode, left) == (b"", want, 1, ["small.gpl"]) and \
        small == runner.nl(gpl_of(P8[:2], b"small"))
    return good, ["status %r, stderr %r, out holds %r" % (p.returncode, err[-300:], left)]


def processes(runner, tally):
    """The cases that run -d as a process of their own, each in a fresh
    folder: (label, the case, why it cannot run here, or None)."""
    not_here = None
    if runner.valgrind:
        not_here = "a case of the process, not of its memory: the runs without memcheck have it"
    cases = [
        ("4,000 results of one name within 3 x the time of 4,000 names", repeats,
         not_here or ("Windows' command line holds 32,767 characters, fewer than 4,000 names"
                      if runner.windows else None)),
        ("SIGTERM mid-run: its status, no temporary file left, each result whole", terminated,
         not_here or ("wine gives a Windows program no POSIX signal" if runner.windows else
                      "WASI has no signals" if runner.wasi else None)),
        ("standard error closed by its reader: every good file converted, status 1", closed_stderr,
         not_here or ("Windows has no SIGPIPE: a write to a closed pipe fails" if runner.windows else None)),
        ("a full disk: why, in the system's words, and nothing left", full_disk,
         not_here or ("only root mounts the small disk it needs" if os.geteuid() != 0 else
                      "no mount command" if shutil.which("mount") is None else None)),
    ]
    for label, case, reason in cases:
        label = "batch: " + label
        if harness.skipped(tally, label, ["here"] if reason else [], {"here": reason}):
            continue
        folder = tempfile.mkdtemp(prefix="tesspal-test-")
        try:
            try:
                good, notes = case(runner, folder)
            except (AssertionError, subprocess.TimeoutExpired, OSError) as e:
                good, notes = False, ["%s: %s" % (type(e).__name__, e)]
        finally:
            shutil.rmtree(folder)
        if good is None:
            tally.skipped += 1
            print("skip %s: %s" % (label, notes[0]))
            continue
        verdict = "ok" if good else "fail"
        tally.add(verdict)
        harness.report(verdict, label, notes if verdict == "fail" else [])
        if verdict == "ok":
            for note in notes[:1]:
                print("  " + note)


def table(runner, group, tally):
    nl = b"\r\n" if runner.windows else b"\n"
    cases = {"write": lambda: write_cases(nl) + palconv_swatches.write_cases(nl) + palconv_images.write_cases(nl),
             "read": lambda: read_cases() + palconv_swatches.read_cases() + palconv_images.read_cases(),
             "reject": lambda: reject_cases() + palconv_swatches.reject_cases() + palconv_images.reject_cases(),
             "fail": lambda: fail_cases(nl), "stdout": lambda: stdout_cases(nl),
             "image": lambda: image_cases() + image_reject_cases() + stream_cases() +
                              palconv_images.image_cases()}[group]()
    skip = dict(SKIPS if runner.windows else {}, **palconv_images.SKIPS)
    harness.table(runner, tally, cases, skip=skip, binary=group != "image")


def roundtrip(runner, _group, tally):
    """Random palettes: raw -> FORMAT -> raw, byte-exact, for every format."""
    seed, rng = harness.seeded()
    count = int(os.environ.get("TESSPAL_ROUNDTRIPS", 2 if runner.valgrind else 10))
    before = tally.failed
    for i in range(count):
        raw = bytes(rng.getrandbits(8) for _ in range(768))
        for fmt in WRITTEN:
            verdict, got, notes = runner.attempt([b"-t", fmt.encode(), b"p.raw"], {b"p.raw": raw}, "pipe",
                                                 lambda g: g[1:] == (b"", 0))
            if verdict != "fail":
                out = got[0]
                verdict, got, notes = runner.attempt([b"-t", b"raw", b"in." + fmt.encode()],
                                                     {b"in." + fmt.encode(): out}, "pipe",
                                                     lambda g: g == (raw, b"", 0))
            harness.random_case(tally, verdict, "roundtrip %d: raw -> %s -> raw" % (i, fmt), got, notes)
    harness.random_group(tally, before, "roundtrip: %d random palettes through %d formats"
                         % (count, len(WRITTEN)), seed)


FLUSHED = [
    ("usage", [], {}, "pipe", USAGE),
    ("open", [b"-t", b"gpl", b"nope.raw"], {}, "pipe", open_fail(b"nope.raw")),
    ("read", [b"-t", b"gpl", b"p.raw"], {b"p.raw": b"\x00"}, "pipe",
     of(b"p.raw", b"fewer than 768 bytes: not a raw palette")),
    ("text", [b"-t", b"raw", b"p.gpl"], {b"p.gpl": b"GIMP Palette\n1 2\n"}, "pipe",
     at(b"p.gpl", 2, b"expected three numbers from 0 to 255, then a name")),
    ("write", [b"-t", b"gpl", b"p.raw"], {b"p.raw": ORDER}, "full", WRITE_FAIL),
]


def flush(runner, _group, tally):
    harness.flush(runner, tally, FLUSHED)


GROUPS = {"write": table, "read": table, "reject": table, "fail": table, "stdout": table, "image": table,
          "palette": palette, "large": palconv_large.large, "quantize": palconv_quantize.quantize, "batch": batch,
          "roundtrip": roundtrip, "flush": flush}
ALL = ["write", "read", "reject", "fail", "stdout", "image", "palette", "large", "quantize", "batch", "roundtrip"]


def run_group(runner, group, tally, _options):
    GROUPS[group](runner, group, tally)


if __name__ == "__main__":
    harness.main(__doc__, GROUPS, ALL, run_group)
