# SPDX-License-Identifier: MIT
"""palconv -q N: images and palettes reduced to N colours.  Each image is
built so that its best N colours are known without running palconv:
clusters far apart, each of colours placed evenly about its centre, so
that the best palette is the clusters' means, ordered the most used
first, ties by R, G, B and alpha."""

import itertools
import struct

import harness
from palconv_images import bmp_true
from palettes import chunk, hex_of, png_image, txt_palette

USAGE = (b"Usage: palconv -t FORMAT [-f FORMAT] [-k K] [-n N|-q N] [-s S] [-d DIR] FILE...\n"
         b"       palconv -i [-f FORMAT] [-k K] [-n N] FILE\n")


def opaque(colours):
    return [tuple(c) + (255,) for c in colours]


def image_of(runs, width=None):
    """The pixels of runs, (colour, count) each, one after another in
    rows of width (all in one row if None)."""
    flat = [c for c, n in runs for _ in range(n)]
    width = width or len(flat)
    assert len(flat) % width == 0
    return [flat[i:i + width] for i in range(0, len(flat), width)]


def ranked(colours):
    """(colour, pixels) pairs as -q orders them: the most used first, ties
    by R, G, B, alpha."""
    return [c for c, _ in sorted(colours, key=lambda cn: (-cn[1], cn[0]))]


# seventeen colours: fifteen far apart, each of its own count, and two 4
# apart, which are the pair that 16 colours merge, into their mean
FAR = [(r, g, b) for r, g, b in itertools.product((0, 128, 255), repeat=3)
       if (r, g, b) != (128, 128, 128)][:15]
NEAR = [((60, 100, 100), 1), ((64, 100, 100), 3)]  # mean (63, 100, 100), 4 pixels
SEVENTEEN = [(c, i + 1) for i, c in enumerate(FAR)] + NEAR


def cluster(centre, k):
    """The colours of the cube centre +- k: (2k+1)^3 of them, their mean
    the centre."""
    r = range(-k, k + 1)
    return [(centre[0] + a, centre[1] + b, centre[2] + c) for a in r for b in r for c in r]


# four clusters of 35,937 colours each: 143,748 in all, past the 65,535
# that palconv keeps as they are, and past what -q counts exactly, so
# that its histogram grows coarser
CENTRES = [(64, 64, 64), (192, 64, 64), (64, 192, 192), (192, 192, 64)]
MANY = [cluster(c, 16) for c in CENTRES]

# a palette of 5,000 colours: 256 centres on a grid, 68 of them with 21
# colours each and 188 with 19, each its centre and pairs about it
PAIRS = [(1, 0, 0), (0, 1, 0), (0, 0, 1), (1, 1, 0), (1, 0, 1), (0, 1, 1), (1, 1, 1), (1, -1, 0), (0, 1, -1),
         (1, 0, -1)]
GRID = [(16 + 32 * r, 16 + 32 * g, 32 + 64 * b) for r in range(8) for g in range(8) for b in range(4)]


def spread(centre, pairs):
    out = [centre]
    for d in PAIRS[:pairs]:
        out.append(tuple(c + x for c, x in zip(centre, d)))
        out.append(tuple(c - x for c, x in zip(centre, d)))
    return out


LARGE = [(c, 21 if i < 68 else 19) for i, c in enumerate(GRID)]
FIVE_THOUSAND = [c for centre, n in LARGE for c in spread(centre, (n - 1) // 2)]
assert len(FIVE_THOUSAND) == 5000 and len(set(FIVE_THOUSAND)) == 5000


def lzw(indices, least):
    """GIF's LZW of indices, with codes of least + 1 bits at first."""
    clear = 1 << least
    table = {(i,): i for i in range(clear)}
    fresh, size, bits, have, out = clear + 2, least + 1, 0, 0, bytearray()

    def emit(code):
        nonlocal bits, have
        bits |= code << have
        have += size
        while have >= 8:
            out.append(bits & 255)
            bits >>= 8
            have -= 8
    emit(clear)
    w = ()
    for k in indices:
        if w + (k,) in table:
            w += (k,)
            continue
        emit(table[w])
        table[w + (k,)] = fresh
        if fresh == 1 << size:
            size += 1
        fresh += 1
        w = (k,)
    emit(table[w])
    emit(clear + 1)
    if have:
        out.append(bits & 255)
    return bytes(out)


def gif_of(rows, table, interlaced=False):
    """A GIF of rows of indices into table (4 or 8 colours), its data in
    sub-blocks of at most 255 bytes, its rows in an interlaced GIF's
    passes if asked."""
    h, w = len(rows), len(rows[0])
    order = [y for start, step in ((0, 8), (4, 8), (2, 4), (1, 2)) for y in range(start, h, step)] \
        if interlaced else list(range(h))
    data = lzw([i for y in order for i in rows[y]], 2)
    blocks = b"".join(bytes([len(data[i:i + 255])]) + data[i:i + 255] for i in range(0, len(data), 255))
    return b"GIF89a" + struct.pack("<HHBBB", w, h, 0xF1 if len(table) == 12 else 0xF2, 0, 0) + table + b"," + \
        struct.pack("<HHHHB", 0, 0, w, h, 0x40 if interlaced else 0) + b"\x02" + blocks + b"\x00;"


def bmp_indexed(rows, table, bits):
    """An uncoded BMP of rows of indices, bits each, into table, its rows
    bottom first."""
    h, w = len(rows), len(rows[0])
    data = b""
    for row in rows[::-1]:
        v = 0
        for i in row:
            v = v << bits | i
        n = (w * bits + 7) // 8
        line = (v << (n * 8 - w * bits)).to_bytes(n, "big")
        data += line + bytes(-len(line) % 4)
    head = struct.pack("<IiiHHIIiiII", 40, w, h, 1, bits, 0, len(data), 2835, 2835, len(table) // 3, 0)
    entries = b"".join(bytes([table[i + 2], table[i + 1], table[i], 0]) for i in range(0, len(table), 3))
    at = 14 + len(head) + len(entries)
    return b"BM" + struct.pack("<IHHI", at + len(data), 0, 0, at) + head + entries + data


def tga_mapped(rows, table, coded=False):
    """A colour-mapped TGA of rows of 8-bit indices into table, its map's
    entries B, G, R, top row first; run-length coded in runs of one
    index if asked."""
    h, w = len(rows), len(rows[0])
    flat = bytes(i for row in rows for i in row)
    if coded:
        data, i = b"", 0
        while i < len(flat):
            n = 1
            while i + n < len(flat) and n < 128 and flat[i + n] == flat[i]:
                n += 1
            data += bytes([0x80 | (n - 1), flat[i]])
            i += n
    else:
        data = flat
    cmap = b"".join(bytes([table[i + 2], table[i + 1], table[i]]) for i in range(0, len(table), 3))
    head = struct.pack("<BBBHHBHHHHBB", 0, 1, 9 if coded else 1, 0, len(table) // 3, 24, 0, 0, w, h, 8, 0x20)
    return head + cmap + data


# two reds and two blues, used unevenly: 90 and 30 pixels, 20 and 60
GIF_TABLE = bytes([200, 0, 0, 204, 0, 0, 0, 0, 200, 0, 0, 208])
GIF_ROWS = [[0 if i < 90 else 1 if i < 120 else 2 if i < 140 else 3 for i in range(y * 20, y * 20 + 20)]
            for y in range(10)]
GIF_BEST = hex_of([(201, 0, 0), (0, 0, 206)])


def bad(label, args, err):
    return (label, args + [b"in"], {b"in": png_image([[(1, 2, 3)]])}, "pipe", b"", err, 1)


def cases():
    few = [((9, 9, 9), 1), ((200, 10, 10), 5), ((9, 9, 9), 2), ((10, 200, 10), 3), ((1, 2, 3), 4)]
    few_first = [(9, 9, 9), (200, 10, 10), (10, 200, 10), (1, 2, 3)]
    sixteen = [((i * 16, 255 - i * 16, i), 16 - i) for i in range(16)]
    # transparent pixels of four colours, one colour; five opaque ones in
    # three pairs and one alone, for four colours in all
    clear = [(9, 9, 9, 0), (200, 0, 0, 0), (0, 0, 0, 0), (1, 2, 3, 0)]
    rgba = [((200, 0, 0, 255), 4), (clear[0], 1), ((204, 0, 0, 255), 4), (clear[1], 1), ((0, 200, 0, 255), 3),
            (clear[2], 1), ((0, 0, 200, 255), 2), (clear[3], 1), ((0, 0, 204, 255), 2)]
    rgba_best = ranked([((202, 0, 0, 255), 8), ((0, 0, 0, 0), 4), ((0, 0, 202, 255), 4), ((0, 200, 0, 255), 3)])
    partial = [((10, 10, 10, 100), 1), ((10, 10, 10, 108), 1), ((200, 0, 0, 255), 2)]
    return [
        ("-q 16 of 4 colours: the same colours, in the order they first appear",
         [b"-q", b"16", b"-t", b"hex", b"in"], {b"in": png_image(image_of(few))}, "pipe",
         hex_of(few_first), b"", 0),
        ("-q 16 of 16 colours: the same colours, in the order they first appear",
         [b"-q", b"16", b"-t", b"hex", b"in"], {b"in": png_image(image_of(sixteen, 8))}, "pipe",
         hex_of([c for c, _ in sixteen]), b"", 0),
        ("-q 1 of an image of one colour: that colour",
         [b"-q", b"1", b"-t", b"hex", b"in"], {b"in": png_image([[(7, 8, 9)] * 5] * 3)}, "pipe",
         hex_of([(7, 8, 9)]), b"", 0),
        ("-q 16 of an image of one colour: that colour",
         [b"-q", b"16", b"-t", b"hex", b"in"], {b"in": png_image([[(7, 8, 9)] * 5] * 3)}, "pipe",
         hex_of([(7, 8, 9)]), b"", 0),
        ("-q 1 of two colours: their mean by pixels",
         [b"-q", b"1", b"-t", b"hex", b"in"], {b"in": png_image(image_of([((10, 20, 30), 3), ((14, 24, 34), 1)]))},
         "pipe", hex_of([(11, 21, 31)]), b"", 0),
        ("-q 16 of 17 colours: the nearest two merged, the most used first, ties by R, G, B",
         [b"-q", b"16", b"-t", b"hex", b"in"], {b"in": png_image(image_of(SEVENTEEN))}, "pipe",
         hex_of(ranked(SEVENTEEN[:15] + [((63, 100, 100), 4)])), b"", 0),
        ("-q 2: every row counts, those the same as the row above too",
         [b"-q", b"2", b"-t", b"hex", b"in"],
         {b"in": png_image([[(10, 10, 10)]] * 3 + [[(14, 10, 10)], [(200, 200, 200)]])}, "pipe",
         hex_of([(11, 10, 10), (200, 200, 200)]), b"", 0),
        ("-q 3 of an indexed PNG of 4 colours: its pixels count, their mean",
         [b"-q", b"3", b"-t", b"hex", b"in"],
         {b"in": png_image([[(0,)] * 6 + [(1,)] * 2 + [(2,)] + [(3,)] * 3], colour=3, depth=4,
                           extra=chunk(b"PLTE", bytes([255, 0, 0, 250, 0, 0, 0, 0, 255, 0, 255, 0])))}, "pipe",
         hex_of([(254, 0, 0), (0, 255, 0), (0, 0, 255)]), b"", 0),
        ("-q 2 of an indexed PNG whose pixel's index is past its palette",
         [b"-q", b"2", b"-t", b"hex", b"in"],
         {b"in": png_image([[(0,), (1,), (2,), (3,)]], colour=3, extra=chunk(b"PLTE", bytes(range(9))))}, "pipe",
         b"", b"in: a pixel's index, 3, is past the palette's 3 colours\n", 1),
        ("-q 2 of a GIF of 4 colours: its pixels count, their means",
         [b"-q", b"2", b"-t", b"hex", b"in"], {b"in": gif_of(GIF_ROWS, GIF_TABLE)}, "pipe", GIF_BEST, b"", 0),
        ("-q 2 of an interlaced GIF: the same",
         [b"-q", b"2", b"-t", b"hex", b"in"], {b"in": gif_of(GIF_ROWS, GIF_TABLE, True)}, "pipe", GIF_BEST, b"", 0),
        ("-q 2 of a GIF cut in its image data",
         [b"-q", b"2", b"-t", b"hex", b"in"], {b"in": gif_of(GIF_ROWS, GIF_TABLE)[:60]}, "pipe", b"",
         b"in: truncated\n", 1),
        ("-q 2 of an 8-bit BMP of those pixels: the same",
         [b"-q", b"2", b"-t", b"hex", b"in"], {b"in": bmp_indexed(GIF_ROWS, GIF_TABLE, 8)}, "pipe", GIF_BEST, b"", 0),
        ("-q 2 of a 4-bit BMP: the same",
         [b"-q", b"2", b"-t", b"hex", b"in"], {b"in": bmp_indexed(GIF_ROWS, GIF_TABLE, 4)}, "pipe", GIF_BEST, b"", 0),
        ("-q 2 of a colour-mapped TGA: the same",
         [b"-q", b"2", b"-t", b"hex", b"in"], {b"in": tga_mapped(GIF_ROWS, GIF_TABLE)}, "pipe", GIF_BEST, b"", 0),
        ("-q 2 of a colour-mapped TGA, run-length coded: the same",
         [b"-q", b"2", b"-t", b"hex", b"in"], {b"in": tga_mapped(GIF_ROWS, GIF_TABLE, True)}, "pipe", GIF_BEST,
         b"", 0),
        ("-q 4 of an interlaced GIF of 8 colours, 4 used: those 4, in the order they stand, top row first",
         [b"-q", b"4", b"-t", b"hex", b"in"],
         {b"in": gif_of([[0] * 20, [3] * 20] + [[0] * 20] * 6 + [[1] * 20, [2] * 20], GIF_TABLE + bytes(range(12)),
                        True)}, "pipe", hex_of([(200, 0, 0), (0, 0, 208), (204, 0, 0), (0, 0, 200)]), b"", 0),
        ("-q 16 of 17 colours, a BMP of its rows bottom first: the same",
         [b"-q", b"16", b"-t", b"hex", b"in"],
         {b"in": bmp_true([[c[::-1] for c in row] for row in image_of(SEVENTEEN, 31)], 24)}, "pipe",
         hex_of(ranked(SEVENTEEN[:15] + [((63, 100, 100), 4)])), b"", 0),
        ("-q 4: fully transparent pixels one colour, 0, 0, 0, 0, kept among the four",
         [b"-q", b"4", b"-t", b"txt", b"in"], {b"in": png_image(image_of(rgba), colour=6)}, "pipe",
         txt_palette(rgba_best), b"", 0),
        ("-q 2: partial alpha a channel of its own",
         [b"-q", b"2", b"-t", b"txt", b"in"], {b"in": png_image(image_of(partial), colour=6)}, "pipe",
         txt_palette([(10, 10, 10, 104), (200, 0, 0, 255)]), b"", 0),
        ("-q 4 of 143,748 colours: the four clusters' means",
         [b"-q", b"4", b"-t", b"hex", b"in"], {b"in": png_image(MANY)}, "pipe", hex_of(sorted(CENTRES)), b"", 0),
        ("-q 256 of a palette of 5,000 colours: its 256 clusters' means, the largest first",
         [b"-q", b"256", b"-t", b"raw", b"in"], {b"in": hex_of(FIVE_THOUSAND)}, "pipe",
         b"".join(bytes(c) for c in ranked(LARGE)), b"", 0),
        ("-q 256 of a raw palette: as it is",
         [b"-q", b"256", b"-t", b"hex", b"in"], {b"in": bytes(range(256)) * 3}, "pipe",
         hex_of([tuple((bytes(range(256)) * 3)[i:i + 3]) for i in range(0, 768, 3)]), b"", 0),
        bad("-q 0", [b"-q", b"0", b"-t", b"hex"], b"palconv: -q takes a number from 1 to 256, not '0'\n" + USAGE),
        bad("-q 257", [b"-q257", b"-t", b"hex"], b"palconv: -q takes a number from 1 to 256, not '257'\n" + USAGE),
        bad("-q with -n", [b"-q", b"4", b"-n", b"4", b"-t", b"hex"],
            b"palconv: -n and -q: the first N colours, or the N that keep it best, not both\n" + USAGE),
        bad("-q with -i", [b"-q", b"4", b"-i"], b"palconv: -i takes no -t, -q, -s or -d\n" + USAGE),
    ]


def batch_case(runner, tally):
    """-q with -d: each file reduced in its turn, a palette, whose colours
    count once each, and an image, whose count by their pixels."""
    files = {b"in/a.hex": hex_of([c for c, _ in SEVENTEEN]), b"in/b.png": png_image(image_of(SEVENTEEN)), b"out/": None}
    want = {b"out/a.hex": runner.nl(hex_of([(62, 100, 100)] + sorted(FAR))),
            b"out/b.hex": runner.nl(hex_of(ranked(SEVENTEEN[:15] + [((63, 100, 100), 4)])))}

    def good(got):
        return got == (b"", b"", 0) and all(runner.tree.get(k) == v for k, v in want.items())
    runner.collect = True
    try:
        verdict, got, notes = runner.attempt([b"-q", b"16", b"-t", b"hex", b"-d", b"out", b"in/a.hex",
                                              b"in/b.png"], files, "pipe", good)
        if verdict == "fail":
            notes = notes + ["folder: %r" % sorted(runner.tree.items())]
    finally:
        runner.collect = False
    tally.add(verdict)
    harness.report(verdict, "-q 16 with -d: a palette and an image, each reduced", notes, (b"", b"", 0), got)


def quantize(runner, _group, tally):
    harness.table(runner, tally, cases())
    batch_case(runner, tally)

