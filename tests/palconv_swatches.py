# SPDX-License-Identifier: MIT
"""palconv's cases for Photoshop's and Adobe's swatches, .aco and .ase: files built from the formats' documented
layouts, as their programs write them, and their faults.  Each list holds
cases of palconv_test.py's tables."""

import math
import random
import struct
from fractions import Fraction

from palettes import gpl, hexlist, padded, triples
from tesspal_test import GREY, ORDER

TOO_MANY = b"more than 65,535 colours: -n 65535 takes the first 65,535"
# 65,536 colours, each its own: R, G, then 7
BEYOND = b"".join(bytes((i % 256, i // 256, 7)) for i in range(65536))
HALF = Fraction(1, 2)
SIXTEEN = ORDER[:48]


def of(what):
    return b"in: " + what + b"\n"


def units(name):
    """A name in UTF-16, big-endian, and its length in code units with its NUL."""
    data = name.encode("utf-16-be", "surrogatepass") if isinstance(name, str) else name
    return len(data) // 2 + 1, data + b"\0\0"


# --- .aco: version 1, then version 2 with names ------------------------------


def entry(space, w, x=0, y=0, z=0):
    return struct.pack(">5H", space, w, x, y, z)


def rgb_entry(c):
    return entry(0, c[0] * 257, c[1] * 257, c[2] * 257)


def aco_name(name):
    n, data = units(name)
    return struct.pack(">I", n) + data


def aco(v1=None, v2=None):
    """v1: the version 1 entries; v2: (entry, name) pairs of version 2."""
    out = b""
    if v1 is not None:
        out += struct.pack(">HH", 1, len(v1)) + b"".join(v1)
    if v2 is not None:
        out += struct.pack(">HH", 2, len(v2)) + b"".join(e + aco_name(n) for e, n in v2)
    return out


def aco_rgb(raw, names=None):
    """As Photoshop writes RGB swatches: version 1, then version 2 with the names."""
    es = [rgb_entry(c) for c in triples(raw)]
    names = names or [""] * len(es)
    return aco(es, list(zip(es, names)))


def photoshop_aco(raw, names):
    """As Photoshop writes swatches today: version 1, version 2 with the
    names, then a block of its own, 8BIM and a key."""
    return aco_rgb(raw, names) + b"8BIMphry" + struct.pack(">I", 8) + bytes(8)


def cut_at(i, n):
    return b"a truncated ACO: colour %s of %s ends past the file" % (format(i, ",").encode(), format(n, ",").encode())


def cut_in(names, cut):
    """The message for an ACO of names' colours (version 1, then 2) cut
    after cut bytes: the colour whose entry, or name, ends past it."""
    n = len(names)
    end = 4
    for i in range(n):
        end += 10
        if end > cut:
            return cut_at(i + 1, n)
    end += 4
    for i, name in enumerate(names):
        end += 10 + len(aco_name(name))
        if end > cut:
            return cut_at(i + 1, n)
    raise ValueError("not cut in the swatches")


# --- .ase: blocks, names, floats ---------------------------------------------


def ase_name(name):
    n, data = units(name)
    return struct.pack(">H", n) + data


def block(kind, data):
    return struct.pack(">HI", kind, len(data)) + data


def colour(name, model, values, kind=2, extra=b""):
    """A colour block; values are floats, or ints taken as a float's bits."""
    vals = b"".join(struct.pack(">I", v) if isinstance(v, int) else struct.pack(">f", v) for v in values)
    return block(0x0001, ase_name(name) + model + vals + struct.pack(">H", kind) + extra)


def group(name, blocks):
    return [block(0xC001, ase_name(name))] + blocks + [block(0xC002, b"")]


def ase(blocks, count=None, version=(1, 0)):
    return b"ASEF" + struct.pack(">HHI", version[0], version[1], len(blocks) if count is None else count) \
        + b"".join(blocks)


def ase_rgb(raw, names=None):
    """As palconv writes ASE: no groups, "RGB " colours of kind normal."""
    cs = triples(raw)
    names = names or [""] * len(cs)
    return ase([colour(n, b"RGB ", [c / 255 for c in rgb]) for rgb, n in zip(cs, names)])


# --- the conversions, exactly -------------------------------------------------


def rounded(x):
    """x to the nearest whole number, halves up."""
    return math.floor(x + HALF)


def hsb(h, s, v):
    """The hexcone, in exact fractions: the byte of each of R, G and B."""
    hue = Fraction(6 * h, 65535)
    i, f = math.floor(hue) % 6, hue - math.floor(hue)
    s, v = Fraction(s, 65535), Fraction(v, 65535)
    p, q, t = v * (1 - s), v * (1 - s * f), v * (1 - s * (1 - f))
    rgb = [(v, t, p), (q, v, p), (p, v, t), (p, q, v), (t, p, v), (v, p, q)][i]
    return tuple(rounded(255 * c) for c in rgb)


def from_float(bits):
    """round(255 f), halves up, clamped, of the single float of those bits."""
    f = struct.unpack(">f", struct.pack(">I", bits))[0]
    if math.isinf(f):
        return 255 if f > 0 else 0
    return min(255, max(0, rounded(255 * Fraction(f))))


def gpl_named(colours, names, title=b"in"):
    """A GIMP palette as palconv writes it, each colour with its name or Index I."""
    return gpl(bytes(c for rgb in colours for c in rgb), title,
               lambda i: names[i].encode() if names[i] else b"Index %d" % i)


# --- the fixtures ---------------------------------------------------------

NAMES = ["Red", "Ñandú 🎨", "", "  spaced  "] + ["Swatch %d" % i for i in range(4, 16)]
LONG = "é" * 40  # 80 bytes of UTF-8: cut to 31 characters, 62 bytes
# HSB: the primaries, their wrap at 360 degrees, no saturation, and
# colours whose exact value lies near a half (where arithmetic that
# rounds on the way goes astray), then random ones
# names of UTF-16 as a swatch file may hold them, and as palconv keeps them
SURROGATES = ["\U0001F3A8 pair", "\ud83d alone", "low \udc00 alone", "nul\0after", LONG, ""]
CLEANED = ["\U0001F3A8 pair", "\ufffd alone", "low \ufffd alone", "nul", LONG[:31], ""]
# as Illustrator writes a group: its colours of each kind, one outside it,
# and a group of grey
_cs = triples(SIXTEEN)
GROUPS = ase(group("Brand", [colour("Ink", b"RGB ", [c / 255 for c in _cs[0]], kind=0),
                             colour("Spot", b"RGB ", [c / 255 for c in _cs[1]], kind=1)])
             + [colour("Loose", b"RGB ", [c / 255 for c in _cs[2]])]
             + group("Second", [colour("", b"Gray", [0.5]), colour("Grey", b"Gray", [1.0])]))
HSB = [(0, 65535, 65535), (21845, 65535, 65535), (43690, 65535, 65535), (65535, 65535, 65535),
       (10922, 65535, 65535), (5000, 0, 40000), (0, 0, 0), (65535, 65535, 0),
       (25466, 35744, 10314), (363, 34516, 20159), (15199, 39153, 35057), (40409, 40726, 32964),
       (40334, 8220, 62905), (14196, 3134, 22293), (10543, 48080, 26768), (15301, 29725, 16491)]
HSB += [tuple(random.Random(i).randrange(65536) for _ in range(3)) for i in range(48)]
# grey: white, black, a half (1000: 25.5, up), and others
GREYS = [0, 10000, 1000, 5000, 1, 39, 40, 9999, 3137, 7777]
# RGB values that are not c * 257, as other programs write them
ODD = [0, 128, 129, 385, 386, 65535, 65408, 32767, 32896, 100, 1000, 50000]
# floats: halves, outside 0 to 1, infinities, subnormals, and the floats
# nearest each side of a half step
FLOATS = [0x3F000000, 0x3FC00000, 0xBE800000, 0x80000000, 0x7F800000, 0xFF800000, 0x00000001, 0x007FFFFF,
          0x3F7FFFFF, 0x3A800000, 0x3B000000]
for _k in (0, 1, 127, 254):
    _b = struct.unpack(">I", struct.pack(">f", (_k + 0.5) / 255))[0]
    FLOATS += [_b - 1, _b, _b + 1]


def write_cases(nl):
    """-t aco and -t ase: on a raw palette, a hex list and a GIMP palette with names."""
    named = gpl_named(triples(SIXTEEN), NAMES, b"Named") + b"1 2 3\t" + LONG.encode() + b"\n"
    names = [n.strip() or "Index %d" % i for i, n in enumerate(NAMES)] + [LONG[:31]]
    colours = SIXTEEN + b"\x01\x02\x03"
    cases = [
        ("aco, a raw palette", b"p.raw", ORDER, aco_rgb(ORDER)),
        ("aco, a hex list of 16", b"p.hex", hexlist(SIXTEEN), aco_rgb(SIXTEEN)),
        ("aco, a GIMP palette with names", b"p.gpl", named, aco_rgb(colours, names)),
        ("ase, a raw palette", b"p.raw", ORDER, ase_rgb(ORDER)),
        ("ase, a hex list of 16", b"p.hex", hexlist(SIXTEEN), ase_rgb(SIXTEEN)),
        ("ase, a GIMP palette with names", b"p.gpl", named, ase_rgb(colours, names)),
    ]
    # a text, with the platform's line ends: a GIMP palette's Name is the
    # first group's
    want = gpl_named(triples(SIXTEEN[:9] + b"\x80" * 3 + b"\xff" * 3), ["Ink", "Spot", "Loose", "", "Grey"],
                     b"Brand").replace(b"\n", nl)
    unnamed = ase(group("", [colour("A", b"Gray", [0.0])]) + group("Later", [colour("B", b"Gray", [1.0])]))
    cases += [("gpl, the name of an ASE's first group", b"p.ase", GROUPS, want, b"gpl"),
              ("gpl, an ASE whose first group has no name: the file's", b"p.ase", unnamed,
               gpl_named([(0, 0, 0), (255, 255, 255)], ["A", "B"], b"p").replace(b"\n", nl), b"gpl")]
    return [("write: " + label, [b"-t", (c[0] if c else label[:3].encode()), name], {name: data}, "pipe", want,
             b"", 0) for label, name, data, want, *c in cases]


def read_cases():
    """Swatch files as Photoshop, Illustrator and other programs write them."""
    cs = triples(SIXTEEN)
    odd = [(ODD[i], ODD[(i + 1) % len(ODD)], ODD[(i + 2) % len(ODD)]) for i in range(len(ODD))]
    odd_rgb = [tuple(rounded(Fraction(v, 257)) for v in c) for c in odd]
    three = [c for c in triples(ORDER)] + [(9, 9, 9)] * 44
    big = aco([rgb_entry(c) for c in three], [(rgb_entry(c), "Swatch number %d" % i) for i, c in enumerate(three)])
    polish_japanese = ["Czerwień", "Żółty", "緑", "青", ""] + ["Próbka %d" % i for i in range(5, 16)]
    cases = [
        ("aco, version 1 and 2, as Photoshop writes it", aco_rgb(SIXTEEN, NAMES), [b"-t", b"ase"],
         ase_rgb(SIXTEEN, NAMES)),
        ("aco as Photoshop writes it today, a block of its own after version 2",
         photoshop_aco(SIXTEEN, polish_japanese), [b"-t", b"ase"], ase_rgb(SIXTEEN, polish_japanese)),
        ("aco, version 1 alone, as older programs write it", aco([rgb_entry(c) for c in cs]), [b"-t", b"ase"],
         ase_rgb(SIXTEEN)),
        ("aco, version 2 alone", aco(v2=[(rgb_entry(c), n) for c, n in zip(cs, NAMES)]), [b"-t", b"ase"],
         ase_rgb(SIXTEEN, NAMES)),
        ("aco, version 2's colours over version 1's", aco([rgb_entry((0, 0, 0))] * 16, list(zip(map(rgb_entry, cs),
                                                                                              NAMES))),
         [b"-t", b"raw"], padded(cs)),
        ("aco, names: surrogates, a NUL, one too long, an empty one",
         aco(v2=[(rgb_entry(c), n) for c, n in zip(cs, SURROGATES)]), [b"-f", b"aco", b"-t", b"ase"],
         ase_rgb(SIXTEEN[:18], CLEANED)),
        ("aco, a name of no units", aco(v2=[(rgb_entry(cs[0]), "x")]).replace(b"\0\0\0\x02\0x\0\0", b"\0" * 4),
         [b"-f", b"aco", b"-t", b"ase"], ase_rgb(SIXTEEN[:3])),
        ("aco, RGB that is not c * 257, to the nearest", aco([entry(0, *c) for c in odd]), [b"-t", b"raw"],
         padded(odd_rgb)),
        ("aco, HSB", aco([entry(1, *c) for c in HSB]), [b"-t", b"raw"], padded([hsb(*c) for c in HSB])),
        ("aco, grey, 10000 black", aco([entry(8, g) for g in GREYS]), [b"-t", b"raw"],
         padded([(255 - rounded(Fraction(g * 255, 10000)),) * 3 for g in GREYS])),
        ("aco, 300 colours, -n 256 takes the first", big, [b"-n", b"256", b"-t", b"raw"], ORDER),
        ("aco, -n 2 keeps the first names", aco_rgb(SIXTEEN, NAMES), [b"-n", b"2", b"-t", b"ase"],
         ase_rgb(SIXTEEN[:6], NAMES[:2])),
        ("ase, groups and colours of each kind, as Illustrator writes them", GROUPS, [b"-t", b"aco"],
         aco_rgb(SIXTEEN[:9] + b"\x80" * 3 + b"\xff" * 3, ["Ink", "Spot", "Loose", "", "Grey"])),
        ("ase, floats to bytes, halves up, clamped", ase([colour("", b"Gray", [f]) for f in FLOATS]),
         [b"-t", b"raw"], padded([(from_float(f),) * 3 for f in FLOATS])),
        ("ase, every byte's float", ase_rgb(ORDER), [b"-t", b"raw"], ORDER),
        ("ase, names: surrogates, a NUL, one too long, an empty one",
         ase([colour(n, b"RGB ", [c / 255 for c in rgb]) for rgb, n in zip(cs, SURROGATES)]), [b"-t", b"aco"],
         aco_rgb(SIXTEEN[:18], CLEANED)),
        ("ase, blocks of unknown kinds and data after a colour passed over",
         ase([block(0x0003, b"\xff" * 9), colour("A", b"RGB ", [0.0, 1.0, 0.2], extra=b"\x01\x02\x03"),
              block(0xC002, b"xyz")]), [b"-t", b"aco"], aco_rgb(b"\0\xff\x33", ["A"])),
        ("ase, 300 colours, -n 256 takes the first", ase_rgb(ORDER + GREY[:132]), [b"-n", b"256", b"-t", b"raw"],
         ORDER),
    ]
    # raw palettes that start as swatches would, and stay raw: whole files
    # of 768 bytes, and lumps of 23 longer than the 16 KiB palconv looks
    # at first, each breaking one of the rules
    lump = lambda start, each: (start + each * 17664)[:17664]
    raws = [
        ("a count that runs past the file", b"\0\1\1" + bytes(765)),
        ("one colour, then more", b"\0\1\0\1" + bytes(764)),
        ("one colour, then version 2 of two", b"\0\1\0\1" + bytes(10) + b"\0\2\0\2" + bytes(750)),
        ("version 2 alone, then more", b"\0\2\0\1" + bytes(10) + b"\0\0\0\1" + bytes(750)),
        ("an unknown colour space", lump(b"\0\1\xff\xff", entry(11, 0))),
        ("RGB whose z is not 0", lump(b"\0\1\xff\xff", entry(0, 0, 0, 0, 1))),
        ("a grey over 10000", lump(b"\0\1\xff\xff", entry(8, 10001))),
        ("a name of no units", lump(b"\0\2\xff\xff", bytes(14))),
        ("a NUL inside a name", lump(b"\0\2\xff\xff", bytes(10) + b"\0\0\0\2" + bytes(4))),
        ("a name with no NUL at its end", lump(b"\0\2\xff\xff", bytes(10) + b"\0\0\0\2\0A\0A")),
        ("version 2 of another count", lump(b"\0\1\0\1" + bytes(10) + b"\0\2\xff\xff", bytes(10) + b"\0\0\0\1\0\0")),
    ]
    cases += [("raw that starts as aco: " + label, data, [b"-t", b"raw"], data[:768]) for label, data in raws]
    return [("read: " + label, args + [b"in"], {b"in": data}, "pipe", want, b"", 0)
            for label, data, args, want in cases]


def reject_cases():
    """Each fault, with its message."""
    cs = triples(SIXTEEN)
    rgb4 = [rgb_entry(c) for c in cs[:4]]
    aco_reads = b": palconv reads RGB, HSB and grey swatches"
    ase_reads = b": palconv reads RGB and grey swatches"
    good = ase_rgb(SIXTEEN)
    cases = [
        ("aco, CMYK", aco(rgb4 + [entry(2, 1, 2, 3, 4)]), b"colour 5 is CMYK" + aco_reads),
        ("aco, Lab in version 2", aco(v2=[(entry(7, 5000), "L")]), b"colour 1 is Lab" + aco_reads),
        ("aco, Pantone", aco([entry(3, 1)]), b"colour 1 is Pantone" + aco_reads),
        ("aco, Focoltone", aco([entry(4, 1)]), b"colour 1 is Focoltone" + aco_reads),
        ("aco, Trumatch", aco([entry(5, 1)]), b"colour 1 is Trumatch" + aco_reads),
        ("aco, Toyo", aco([entry(6, 1)]), b"colour 1 is Toyo" + aco_reads),
        ("aco, wide CMYK", aco([entry(9, 1)]), b"colour 1 is wide CMYK" + aco_reads),
        ("aco, HKS", aco(rgb4 * 300 + [entry(10, 1)]), b"colour 1,201 is HKS" + aco_reads, [b"-n", b"4"]),
        ("aco, colour space 12", aco([entry(12, 1)]), b"colour 1 is colour space 12" + aco_reads, [b"-f", b"aco"]),
        ("aco, a grey over 10000", aco([entry(8, 10001)]), b"colour 1 is a grey over 10000", [b"-f", b"aco"]),
        # found by its content, cut where it may be
        ("aco, truncated in version 1", aco_rgb(SIXTEEN)[:100], cut_at(10, 16)),
        ("aco, truncated in a name", aco_rgb(SIXTEEN, NAMES)[:-3], cut_at(16, 16)),
        ("aco, truncated in version 2's header", aco(rgb4) + b"\0\2\0", b"truncated", [b"-f", b"aco"]),
        ("aco, version 3", b"\0\3" + aco(rgb4)[2:], b"not Photoshop swatches: the version must be 1 or 2",
         [b"-f", b"aco"]),
        ("aco, no colours", b"\0\1\0\0", b"no colours", [b"-f", b"aco"]),
        ("aco, truncated past the first 16 KiB", aco([rgb_entry(c) for c in triples(ORDER * 8)])[:17000],
         cut_at(1700, 2048), [b"-n", b"4"]),
        ("ase, CMYK", ase([colour("", b"RGB ", [0, 0, 0]), colour("C", b"CMYK", [0, 0, 0, 1])]),
         b"colour 2 is CMYK" + ase_reads),
        ("ase, Lab", ase(group("G", [colour("L", b"LAB ", [50, 0, 0])])), b"colour 1 is Lab" + ase_reads),
        ("ase, an unknown model", ase([colour("", b"XYZ ", [0, 0, 0])]), b"colour 1 is of an unknown colour model"),
        ("ase, not a number", ase([colour("", b"RGB ", [0, 0x7FC00000, 0])]),
         b"colour 1 has a component that is not a number"),
        ("ase, truncated", good[:200], b"truncated"),
        ("ase, fewer blocks than its count", ase([colour("", b"RGB ", [0, 0, 0])], count=2), b"truncated"),
        ("ase, version 2.0", ase([colour("", b"RGB ", [0, 0, 0])], version=(2, 0)), b"unknown version: expected 1.0"),
        ("ase, a colour block shorter than its name", ase([struct.pack(">HI", 1, 6) + ase_name("long name")]),
         b"a colour block shorter than its colour"),
        ("ase, a colour block shorter than its floats", ase([block(1, ase_name("x") + b"RGB " + bytes(8))]),
         b"a colour block shorter than its colour"),
        ("ase, a group block shorter than its name", ase([block(0xC001, b"\0\x09ab")]),
         b"a group block shorter than its name"),
        ("ase, no colours", ase(group("Empty", [])), b"no colours"),
        ("ase, 65,536 colours", ase_rgb(BEYOND), TOO_MANY),
        ("-f ase on a raw palette", ORDER, b"not Adobe swatches: no ASEF signature", [b"-f", b"ase"]),
    ]
    cases += [("aco with names and a block, cut at %d%%" % pct, data[:cut], cut_in(names, cut))
              for pct in (20, 35, 50, 65, 80, 90)
              for names in [["Czerwień", "緑", "", "Blå"] * 10]
              for data in [photoshop_aco(ORDER[:120], names)]
              for cut in [len(data) * pct // 100]]
    return [("reject: " + c[0], (c[3] if len(c) > 3 else []) + [b"-t", b"gpl", b"in"], {b"in": c[1]},
             "pipe", b"", of(c[2]), 1) for c in cases]
