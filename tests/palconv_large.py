# SPDX-License-Identifier: MIT
"""palconv's cases of palettes of more than 256 colours, up to 65,535:
each format that holds them, through it and back, exactly; the limit;
raw and ACT, which hold 256, refusing them by name; -i's counts; and the
RGB and RGBA swatch that takes an indexed PNG's place, its pixels decoded
here with Python's zlib."""

import random
import struct
import zlib

import harness
from palconv_swatches import aco_rgb
from palettes import PNG, chunk, gpl_of, hex_of, riff, txt_palette

# names as people give them: Latin, CJK, emoji (a surrogate pair in
# UTF-16), digits, and up to the 63 bytes a name holds
WORDS = ["Sky", "Rouge", "Czerwień", "緑", "青い海", "Blå", "🙂", "Ash 7", "x", "Ünder", "Mørk grå"]


def generated(n, seed=5000):
    """n colours of every kind, with alpha and names, the same on every run."""
    rnd = random.Random(seed)
    colours = []
    for i in range(n):
        a = rnd.choice([255, 255, 255, 0, 128, rnd.randrange(256)])
        if rnd.randrange(5) == 0:
            name = None
        else:
            name = " ".join(rnd.choice(WORDS) for _ in range(rnd.randrange(1, 6))).encode()
            while len(name) > 63:
                name = name.decode()[:-1].rstrip().encode()
        colours.append((rnd.randrange(256), rnd.randrange(256), rnd.randrange(256), a, name))
    return colours


def commas(n):
    return "{:,}".format(n).encode()


def rgb_swatch(colours, scale=1):
    """The swatch palconv writes of more than 256 colours: 16 cells a row,
    each S by S pixels, a cell past the last the last; 8-bit RGB, or RGBA
    where some colour is not opaque; stored zlib blocks of 65,535 bytes."""
    n = len(colours)
    w, h = min(n, 16) * scale, (n + 15) // 16 * scale
    bpp = 4 if any(c[3] != 255 for c in colours) else 3
    pixel = [bytes(c[:bpp]) for c in colours]
    raw = b"".join(b"\x00" + b"".join(pixel[min(y // scale * 16 + x // scale, n - 1)] for x in range(w))
                   for y in range(h))
    blocks = [raw[i:i + 65535] for i in range(0, len(raw), 65535)]
    stored = b"\x78\x01" + b"".join(bytes([i == len(blocks) - 1]) + struct.pack("<HH", len(b), len(b) ^ 0xFFFF) + b
                                    for i, b in enumerate(blocks)) + struct.pack(">I", zlib.adler32(raw))
    assert zlib.decompress(stored) == raw
    return PNG + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6 if bpp == 4 else 2, 0, 0, 0)) \
        + chunk(b"IDAT", stored) + chunk(b"IEND", b"")


def decoded(png):
    """A PNG's IHDR and its image data inflated, checking each chunk's CRC,
    and the kinds of its other chunks."""
    at, data, kinds, ihdr = 8, b"", [], None
    assert png[:8] == PNG
    while at < len(png):
        n = struct.unpack(">I", png[at:at + 4])[0]
        kind, body = png[at + 4:at + 8], png[at + 8:at + 8 + n]
        assert zlib.crc32(kind + body) == struct.unpack(">I", png[at + 8 + n:at + 12 + n])[0], kind
        kinds.append(kind)
        if kind == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            data += body
        at += 12 + n
    return ihdr, kinds, zlib.decompress(data)


FIVE = generated(5000)
FIVE_GPL = gpl_of(FIVE, b"Five")
# what palconv's GIMP palette of FIVE gives back through each format:
# (format, names kept, alpha kept, the palette's name kept)
THROUGH = [("gpl", True, True, True), ("hex", False, False, False), ("txt", False, True, True),
           ("aco", True, False, False), ("ase", True, False, False), ("riff", False, False, False)]
# 65,535 colours, each its own: R, G, then 9; and 70,000, which repeat
MOST = [(i % 256, i // 256, 9, 255, None) for i in range(65535)]
OVER = MOST + MOST[:4465]


def cases():
    """The tables' cases, those that write text and those that write binary."""
    holds = b": raw holds 256; -n 256 takes the first 256, -q 256 reduces them to 256\n"
    three = [(i % 256, 2 * i % 256, 7, 255, None) for i in range(300)]
    hex300 = hex_of(three)
    t = [
        # read whole, to 65,535
        ("65,535 colours read whole", [b"-t", b"hex"], hex_of(MOST), hex_of(MOST), b"", 0),
        ("-n 65535 takes the first 65,535 of 70,000", [b"-n", b"65535", b"-t", b"hex"], hex_of(OVER),
         hex_of(MOST), b"", 0),
        ("70,000 colours refused, naming -n 65535", [b"-t", b"hex"], hex_of(OVER), b"",
         b"in:65536: more than 65,535 colours: -n 65535 takes the first 65,535\n", 1),
        ("-n 300 pads 16 colours with black", [b"-n", b"300", b"-t", b"hex"], hex_of(three[:16]),
         hex_of(three[:16] + [(0, 0, 0, 255, None)] * 284), b"", 0),
        ("RIFF of 300 colours read whole", [b"-t", b"hex"], riff(b"".join(bytes(c[:3]) for c in three)), hex300,
         b"", 0),
        ("ACO of 65,535 colours read whole", [b"-t", b"hex"],
         aco_rgb(b"".join(bytes(c[:3]) for c in MOST)), hex_of(MOST), b"", 0),
        # raw and ACT hold 256
        ("300 colours to raw, refused", [b"-t", b"raw"], hex300, b"", b"in: 300 colours" + holds, 1),
        ("300 colours to act, refused", [b"-t", b"act"], hex300, b"",
         b"in: 300 colours: act holds 256; -n 256 takes the first 256, -q 256 reduces them to 256\n", 1),
        ("65,535 colours to raw, refused", [b"-t", b"raw"], hex_of(MOST), b"", b"in: 65,535 colours" + holds, 1),
        ("-n 1000 to raw, refused", [b"-n", b"1000", b"-t", b"raw"], hex300, b"", b"in: 1,000 colours" + holds, 1),
        ("-f raw -n 300, refused", [b"-f", b"raw", b"-n", b"300", b"-t", b"hex"], bytes(900), b"",
         b"in: a raw palette holds 256 colours, not -n 300\n", 1),
        # -i
        ("-i on 5,000 colours", [b"-i"], FIVE_GPL, b"gpl, 5,000 colours, alpha, names\n", b"", 0),
        ("-i on 65,535 colours", [b"-i"], hex_of(MOST), b"hex, 65,535 colours\n", b"", 0),
        ("-i on 70,000 colours", [b"-i"], hex_of(OVER), b"hex, more than 65,535 colours\n", b"", 0),
        ("-i -n 300 on 70,000 colours", [b"-i", b"-n", b"300"], hex_of(OVER), b"hex, 300 colours\n", b"", 0),
    ]
    # the swatch of more than 256 colours, byte for byte, and each checked
    # by its pixels, decoded
    opaque = [c[:3] + (255, None) for c in FIVE[:300]]
    png = [
        ("300 opaque colours to png: RGB", txt_palette(opaque), opaque),
        ("5,000 colours to png: RGBA", FIVE_GPL, FIVE),
        ("65,535 colours to png: four stored blocks", hex_of(MOST), MOST),
    ]
    for label, _, colours in png:
        assert swatch_right(rgb_swatch(colours), colours, 1), label
    # binary output, whose bytes no platform's line ends touch
    b = [
        ("-n 256 to raw of 300", [b"-n", b"256", b"-t", b"raw"], hex300,
         b"".join(bytes(c[:3]) for c in three[:256]), b"", 0),
    ]
    return ([("large: " + c[0], c[1] + [b"in"], {b"in": c[2]}, "pipe", c[3], c[4], c[5]) for c in t],
            [("large: " + c[0], c[1] + [b"in"], {b"in": c[2]}, "pipe", c[3], c[4], c[5]) for c in b] +
            [("large: " + label, [b"-t", b"png", b"in"], {b"in": data}, "pipe", rgb_swatch(colours), b"", 0)
             for label, data, colours in png])


def pixels_of(colours, scale):
    """Row by row, each pixel's colour as the swatch must draw it."""
    n = len(colours)
    return [[colours[min(y // scale * 16 + x // scale, n - 1)] for x in range(min(n, 16) * scale)]
            for y in range((n + 15) // 16 * scale)]


def swatch_right(png, colours, scale):
    """Whether png is the swatch of colours at scale S, by its pixels
    alone: decoded here, every row unfiltered (filter 0)."""
    try:
        ihdr, kinds, data = decoded(png)
    except (AssertionError, zlib.error, struct.error):
        return False
    bpp = 4 if any(c[3] != 255 for c in colours) else 3
    rows = pixels_of(colours, scale)
    if ihdr != (min(len(colours), 16) * scale, len(rows), 8, 6 if bpp == 4 else 2, 0, 0, 0):
        return False
    if kinds != [b"IHDR"] + [b"IDAT"] * (len(kinds) - 2) + [b"IEND"]:
        return False
    width = 1 + bpp * len(rows[0])
    return data == b"".join(b"\x00" + b"".join(bytes(c[:bpp]) for c in row) for row in rows) and \
        len(data) == width * len(rows)


def large(runner, _group, tally):
    nl = b"\r\n" if runner.windows else b"\n"
    text, binary = cases()
    harness.table(runner, tally, text)
    harness.table(runner, tally, binary, binary=True)
    # through each format that holds them and back, exactly
    for fmt, names, alpha, titled in THROUGH:
        label = "large: 5,000 colours through %s and back: colours%s%s" % (
            fmt, ", alpha" if alpha else "", ", names" if names else "")
        want = gpl_of([(r, g, b, a if alpha else 255, name if names else None) for r, g, b, a, name in FIVE],
                      b"Five" if titled else b"five", nl)
        verdict, got, notes = runner.attempt([b"-t", fmt.encode(), b"five.gpl"], {b"five.gpl": FIVE_GPL}, "pipe",
                                             lambda g: g[1:] == (b"", 0))
        if verdict != "fail":
            step = b"five." + fmt.encode()
            verdict, got, notes = runner.attempt([b"-t", b"gpl", step], {step: got[0]}, "pipe",
                                                 lambda g, w=want: g == (w, b"", 0))
        tally.add(verdict)
        harness.report(verdict, label, notes, None, got)
    # -s S: the image data deflated, each cell a run of its pixel
    for scale, colours in ((2, FIVE[:300]), (3, [c[:3] + (255, None) for c in FIVE[:1000]]), (64, FIVE[:257]),
                           (5, FIVE)):
        label = "large: -s %d of %s colours%s, deflated" % (scale, commas(len(colours)).decode(),
                                                           "" if any(c[3] != 255 for c in colours) else ", opaque")
        verdict, got, notes = runner.attempt([b"-s", b"%d" % scale, b"-t", b"png", b"in.gpl"],
                                             {b"in.gpl": gpl_of(colours)}, "pipe",
                                             lambda g, c=colours, s=scale: g[1:] == (b"", 0) and
                                             swatch_right(g[0], c, s))
        tally.add(verdict)
        harness.report(verdict, label, notes, None, got)
