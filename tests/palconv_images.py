# SPDX-License-Identifier: MIT
"""palconv's cases for the palettes of GIF, BMP and PCX images: files built from the formats' documented
layouts, as their programs write them, and their faults.  Each list holds
cases of palconv_test.py's tables."""

import struct

from palettes import gpl_of, padded, triples, txt_of
from tesspal_test import GREY, ORDER

SIXTEEN = ORDER[:48]
FOUR = ORDER[48:60]


def of(what):
    return b"in: " + what + b"\n"


def act(raw, clear=None):
    """A colour table as palconv writes one: 768 bytes, then the count and
    the transparent index (0xFFFF: none) unless 256 colours, none clear."""
    n = len(raw) // 3
    return padded(triples(raw)) + (b"" if n == 256 and clear is None else struct.pack(">HH", n, 0xFFFF
                                                                                         if clear is None else clear))


# --- GIF ------------------------------------------------------------------------


def size_bits(table):
    """The 3 bits of a table's size: 2^(s+1) entries."""
    return (len(table) // 3).bit_length() - 2


def gif(blocks, table=None, version=b"89a", trailer=True):
    """The signature, a logical screen of 1 by 1 with its flags, the
    global table, blocks, the trailer."""
    flags = 0 if table is None else 0x80 | 0x70 | size_bits(table)
    return b"GIF" + version + struct.pack("<HHBBB", 1, 1, flags, 0, 0) + (table or b"") \
        + b"".join(blocks) + (b";" if trailer else b"")


def image(table=None):
    """An image descriptor of 1 by 1, its local table, and its one pixel
    as LZW data of code size 2: clear, 0, end."""
    flags = 0 if table is None else 0x80 | size_bits(table)
    return b"," + struct.pack("<HHHHB", 0, 0, 1, 1, flags) + (table or b"") + b"\x02\x02\x44\x01\x00"


def gce(index, transparent=True):
    """A graphic control extension: disposal 1, delay 10, the index."""
    return b"!\xf9\x04" + bytes([0x04 | transparent]) + struct.pack("<HB", 10, index) + b"\x00"


COMMENT = b"!\xfe\x0cMade in test\x00"
LOOP = b"!\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"  # as animations carry it
TEXT = b"!\x01\x0c" + bytes(12) + b"\x02hi\x00"  # plain text, drawn


# --- BMP ------------------------------------------------------------------------


def info(size, bits, used=0, compression=0):
    """A header of size bytes: the 40 of Windows' first, then its later
    versions' fields (masks, colour space, intent), or OS/2's second's."""
    first = struct.pack("<IiiHHIIiiII", size, 2, 2, 1, bits, compression, 0, 2835, 2835, used, 0)
    return first + bytes(size - 40)


def bmp(bits, table, header=40, used=0, offset=None, each=4, head=None, gap=b""):
    """The file header, the image's header, its colour table (each entry
    B, G, R, and a reserved 0 for four bytes), a gap, and 2 rows of
    pixels."""
    h = head if head is not None else (struct.pack("<IHHHH", 12, 2, 2, 1, bits) if header == 12
                                       else info(header, bits, used))
    entries = b"".join(bytes([b, g, r]) + bytes(each - 3) for r, g, b in triples(table))
    pixels = gap + bytes(8)
    at = 14 + len(h) + len(entries) + len(gap) if offset is None else offset
    return b"BM" + struct.pack("<IHHI", 14 + len(h) + len(entries) + len(pixels), 0, 0, at) + h + entries + pixels


# --- PCX ------------------------------------------------------------------------


def pcx(bits=8, planes=1, palette=bytes(48), version=5, width=16, height=2, data=None, end=None, line=None,
        encoding=1):
    """The 128-byte header (a window of width by height from 0, 300 dpi,
    16 colours, planes, the bytes a line, colour), the run-length coded
    lines, and what follows them."""
    per = line if line is not None else (width * bits + 15) // 16 * 2
    head = struct.pack("<BBBBHHHHHH", 0x0A, version, encoding, bits, 0, 0, width - 1, height - 1, 300, 300) \
        + palette + bytes([0, planes]) + struct.pack("<HHHH", per, 1, 0, 0) + bytes(54)
    assert len(head) == 128
    # each plane's line, a run of zeros: 0xC0 | count, then the byte
    lines = (bytes([0xC0 | per, 0]) * planes * height) if data is None else data
    return head + lines + (b"" if end is None else end)


def bm(reserved=0, size=40, planes=1, bits=8, offset=1078):
    """The first 30 bytes of a BMP: its file header, its header's size,
    the width and height, planes and bits (for OS/2's, the same fields in
    16 bits, and the 4 bytes after them)."""
    if size == 12:
        return b"BM" + struct.pack("<IHHIIHHHH", 1078, reserved, 0, offset, size, 16, 16, planes, bits) + bytes(4)
    return b"BM" + struct.pack("<IHHII", 1078, reserved, 0, offset, size) + struct.pack("<iiHH", 16, 16, planes, bits)


def zsoft(version=5, encoding=1, bits=8, window=(0, 0, 15, 1), reserved=0, planes=1, line=16):
    """The first 68 bytes of a PCX header."""
    return bytes([0x0A, version, encoding, bits]) + struct.pack("<HHHH", *window) + bytes(52) \
        + bytes([reserved, planes]) + struct.pack("<H", line)


def reserved_set(data):
    """A BMP with its reserved words set, as some programs write them."""
    return data[:6] + b"\x7d\x02\xb2\xe7" + data[10:]


def write_cases(nl):
    return []


def read_cases():
    """Images as paint programs save them, to the palette they hold, as a
    colour table: its count and its transparent index show."""
    gif_cases = [
        ("GIF89a, a global table and a transparent index, as GIMP saves it",
         gif([COMMENT, gce(5), image()], ORDER), ORDER, 5),
        ("GIF87a, a global table of 16", gif([image()], SIXTEEN, b"87a"), SIXTEEN),
        ("GIF89a, no global table: the first image's local one, transparent",
         gif([LOOP, gce(1), image(FOUR), gce(2), image(SIXTEEN)]), FOUR, 1),
        ("GIF89a, a global table, and the first image's own: no transparency for the global",
         gif([gce(3), image(FOUR)], SIXTEEN), SIXTEEN),
        ("GIF89a, the last control extension before the image counts", gif([gce(3), gce(7), image()], SIXTEEN),
         SIXTEEN, 7),
        ("GIF89a, plain text takes the control extension before it", gif([gce(3), TEXT, image()], SIXTEEN), SIXTEEN),
        ("GIF89a, a control extension with no transparency", gif([gce(3, False), image()], SIXTEEN), SIXTEEN),
        ("GIF89a, a transparent index past the table", gif([gce(200), image()], SIXTEEN), SIXTEEN),
        ("GIF89a, a global table and no image", gif([COMMENT], FOUR), FOUR),
    ]
    headers = [(12, 8, 3), (40, 8, 4), (52, 4, 4), (56, 4, 4), (64, 4, 4), (108, 1, 4), (124, 8, 4)]
    bmp_cases = [("BMP, %d-bit, a %d-byte header" % (bits, size), bmp(bits, ORDER[:3 << bits], size, each=each),
                  ORDER[:3 << bits]) for size, bits, each in headers] + [
        ("BMP, 8-bit, 16 colours used, as GIMP saves it", bmp(8, SIXTEEN, 124, used=16, gap=GREY), SIXTEEN),
        ("BMP, 4-bit, 4 colours used", bmp(4, FOUR, used=4), FOUR),
        ("BMP, 8-bit OS/2, a table cut short by the image's offset", bmp(8, SIXTEEN, 12, each=3), SIXTEEN),
        ("BMP, 8-bit, of 16 KiB and more, its reserved words not 0, as some programs write them",
         reserved_set(bmp(8, SIXTEEN, used=16, gap=bytes(17000))), SIXTEEN),
    ]
    long_data = (bytes(range(0xC0)) + b"\x0c" * 2000) * 20  # 0x0C bytes in the pixels, past 16 KiB
    pcx_cases = [
        ("PCX, 8-bit, the palette at its end", pcx(end=b"\x0c" + ORDER), ORDER),
        ("PCX, 8-bit, a long image with 0x0C in it", pcx(data=long_data, end=b"\x0c" + GREY), GREY),
        ("PCX, 4-bit, one plane, the header's 16", pcx(4, palette=SIXTEEN), SIXTEEN),
        ("PCX, 1-bit, 4 planes (EGA), the header's 16", pcx(1, 4, SIXTEEN, version=2), SIXTEEN),
        ("PCX, 2-bit (CGA), 4 colours", pcx(2, palette=SIXTEEN, version=3), SIXTEEN[:12]),
        ("PCX, 1-bit, black and white", pcx(1, palette=b"\0\0\0\xff\xff\xff" + bytes(42), version=0, encoding=0),
         b"\0\0\0\xff\xff\xff"),
    ]
    # raw palettes that start as BMP or PCX would, and stay raw, each
    # breaking one of the rules
    raws = [("raw that starts with BM", b"BM" + ORDER[2:]), ("raw that starts GIF8", b"GIF8" + ORDER[4:])]
    raws += [("raw that starts as a BMP, " + label, bm(**fields) + ORDER[30:]) for label, fields in [
        ("reserved words not 0", {"reserved": 1}), ("a header of no known size", {"size": 41}),
        ("2 planes", {"planes": 2}), ("3 bits", {"bits": 3}), ("OS/2's header, 2 bits", {"size": 12, "bits": 2})]]
    raws += [("raw that starts as a PCX, " + label, zsoft(**fields) + bytes(700)) for label, fields in [
        ("version 1", {"version": 1}), ("encoding 2", {"encoding": 2}), ("3 bits", {"bits": 3}),
        ("a reserved byte not 0", {"reserved": 1}), ("no planes", {"planes": 0}), ("5 planes", {"planes": 5}),
        ("x backwards", {"window": (9, 0, 8, 1)}), ("y backwards", {"window": (0, 5, 15, 4)}),
        ("a line too short for its window", {"line": 15}), ("a line far too long", {"line": 33})]]
    # and as a TGA's header would, each breaking what a file of a raw
    # palette's size must have, or as a sprite's
    raws += [("raw that starts as a TGA, " + label, struct.pack("<BBBHHBHHHHBB", *fields) + ORDER[18:])
             for label, fields in [
                 ("a colour map's fields with no map", (0, 0, 2, 0, 16, 24, 0, 0, 4, 4, 24, 0)),
                 ("alpha bits that 24 bits lack", (0, 0, 2, 0, 0, 0, 0, 0, 4, 4, 24, 8)),
                 ("more pixels than the file holds", (0, 0, 2, 0, 0, 0, 0, 0, 16, 16, 24, 0x20)),
                 ("a map that 8 bits cannot index", (0, 1, 1, 200, 100, 24, 0, 0, 4, 4, 8, 0))]]
    raws.append(("raw that holds a sprite's magic number, and no frame's",
                 ORDER[:4] + b"\xe0\xa5" + ORDER[6:12] + b"\x20\x00" + ORDER[14:]))
    cases = [("read: " + c[0], [b"-t", b"act", b"in"], {b"in": c[1]}, "pipe", act(*c[2:]), b"", 0)
             for c in gif_cases + bmp_cases + pcx_cases]
    return cases + [("read: " + label, [b"-t", b"raw", b"in"], {b"in": data}, "pipe", data, b"", 0)
                    for label, data in raws]


def reject_cases():
    """Each fault, with its message."""
    cases = [
        ("GIF, no colour table", gif([gce(1), image()]),
         b"no colour table: the image has neither a global one nor a local one"),
        ("GIF, no colour table and no image", gif([]), b"no colour table: the image has neither a global one nor "
                                                      b"a local one"),
        ("GIF, truncated in its global table", gif([image()], ORDER)[:500], b"truncated"),
        ("GIF, truncated in the local table", gif([image(SIXTEEN)])[:40], b"truncated"),
        ("GIF, truncated in an extension", gif([COMMENT], SIXTEEN, trailer=False)[:-3], b"truncated"),
        ("GIF, ends before its image", gif([COMMENT], SIXTEEN, trailer=False), b"truncated"),
        ("GIF, an unknown block", gif([b"\x00", image()], SIXTEEN), b"a damaged GIF: an unknown block"),
        ("-f gif on a raw palette", ORDER, b"not a GIF image: no GIF87a or GIF89a signature", [b"-f", b"gif"]),
        ("BMP, 2-bit", bmp(2, FOUR), b"a 2-bit BMP is not read: palconv reads 1-, 4-, 8-, 16-, 24- and 32-bit BMPs"),
        ("BMP, 300 colours used of 8 bits", bmp(8, ORDER, used=300),
         b"a colour count out of range: 300 for an 8-bit BMP"),
        ("BMP, 17 colours used of 4 bits", bmp(4, SIXTEEN, used=17),
         b"a colour count out of range: 17 for a 4-bit BMP"),
        ("BMP, truncated in its table", bmp(8, ORDER)[:300], b"truncated"),
        ("BMP, truncated in its header", bmp(8, ORDER)[:40], b"truncated", [b"-f", b"bmp"]),
        ("BMP, no room for a table before the image", bmp(8, ORDER, offset=54), b"no colour table before the image"),
        # a BMP by its signature, whatever its size, its faults its own
        ("BMP, its pixels at byte 0", bm(offset=0) + ORDER[30:], b"a BMP whose pixels start at byte 0"),
        ("BMP, its pixels within its headers", bmp(8, ORDER, offset=32), b"a BMP whose pixels start at byte 32"),
        ("BMP, a header of 20 bytes", bmp(8, ORDER, head=struct.pack("<I", 20) + bytes(16)),
         b"not a BMP image: a header of 20 bytes, of no known kind", [b"-f", b"bmp"]),
        ("-f bmp on a raw palette", ORDER, b"not a BMP image: no BM signature", [b"-f", b"bmp"]),
        ("PCX, 8-bit, no palette at its end", pcx(end=ORDER + b"\0"),
         b"an 8-bit PCX with no palette at its end (0x0C, then 768 bytes)"),
        ("PCX, 8-bit, shorter than a palette", pcx(end=b"\x0c" + ORDER[:700]),
         b"an 8-bit PCX with no palette at its end (0x0C, then 768 bytes)"),
        ("PCX, 16-bit", pcx(8, 2), b"a 16-bit PCX (two planes of 8 bits) is not read: palconv reads 24- and "
                                   b"32-bit ones"),
        ("PCX, truncated in its header", pcx(4)[:100], b"truncated", [b"-f", b"pcx"]),
        ("PCX, a byte too few a line", zsoft(line=15) + bytes(61) + bytes(800),
         b"a PCX of 15 bytes a line, where its width needs 16"),
        ("-f pcx on a raw palette", ORDER, b"not a PCX image: its header is damaged", [b"-f", b"pcx"]),
    ]
    cases += true_colour_reject_cases()
    return [("reject: " + c[0], (c[3] if len(c) > 3 else []) + [b"-t", b"gpl", b"in"], {b"in": c[1]},
             "pipe", b"", of(c[2]), 1) for c in cases]


def true_colour_reject_cases():
    """The faults of BMP, PCX and TGA in true colour and of Aseprite's
    sprites: (label, file, message[, args])."""
    p = [[(1, 2, 3), (4, 5, 6)], [(7, 8, 9), (1, 2, 3)]]
    # 256 by 257, each pixel its own colour but one of row 1, which
    # repeats the one before it: rows 0 to 255 hold 65,535 colours, and so
    # do rows 1 to 256
    many = [[(i, j % 256, 7 + j // 256) for i in range(256)] for j in range(257)]
    many[1][255] = many[1][254]
    past = b"the image has more than 65,535 colours (a 65,536th at pixel %s): palconv takes at most 65,535; -q N reduces them to N"
    five = [0x7C00, 0x3E0, 0x1F]
    fields = b"a BMP whose bit fields are damaged: each colour's must be one run of bits"
    good = bmp_true(p, 24)
    sprite = aseprite([new_palette([(1, 2, 3, 255, b"One"), (4, 5, 6, 128, None)])])
    return [
        ("BMP, 24-bit, its pixels cut short", good[:-3], b"truncated"),
        ("BMP, 16-bit, a mask of two runs", bmp_true(p, 16, compression=3, masks=[0x7C01, 0x3E0, 0x1E]), fields),
        ("BMP, 16-bit, no green mask", bmp_true(p, 16, compression=3, masks=[0x7C00, 0, 0x1F]), fields),
        ("BMP, 32-bit, an alpha mask of two runs", bmp_true(p, 32, 124, 3, [0xFF0000, 0xFF00, 0xFF, 0x81000000]),
         fields),
        ("BMP, 16-bit, masks that overlap", bmp_true(p, 16, compression=3, masks=[0x7C00, 0x7E0, 0x1F]),
         b"a BMP whose bit fields overlap"),
        ("BMP, 16-bit, a mask past its 16 bits", bmp_true(p, 16, compression=3, masks=[0x7C000, 0x3E0, 0x1F]),
         b"a BMP whose bit fields pass its pixel's 16 bits"),
        ("BMP, 24-bit with bit fields", bmp_true(p, 24, compression=3, masks=five),
         b"a 24-bit BMP with bit fields, which BMP does not have"),
        ("BMP, 24-bit, run-length coded (4)", bmp_true(p, 24, compression=4),
         b"a 24-bit BMP compressed in way 4: palconv reads them uncompressed (0) or in bit fields (3 or 6)"),
        ("BMP, 32-bit, its pixels within its bit fields", bmp_true(p, 32, compression=3, masks=five, offset=60),
         b"a BMP whose pixels start at byte 60, within its bit fields"),
        ("BMP, 24-bit, no pixels", bmp_true(p, 24, width=0), b"a BMP of no pixels: its width or height is 0"),
        ("BMP, 24-bit, a negative width", bmp_true(p, 24, width=-2), b"a BMP of a negative width"),
        ("BMP, 24-bit, wider than palconv reads", bmp_true(p, 24, width=1000001),
         b"the image is wider than palconv reads: 1,000,000 pixels at most"),
        ("BMP, 24-bit, 65,536 colours, bottom row first: the 65,536th met in the top row",
         bmp_true(many, 24), past % b"0, 0"),
        ("BMP, 24-bit, 65,536 colours, top row first", bmp_true(many, 24, topdown=True), past % b"0, 256"),
        ("PCX, 24-bit, its lines cut short", pcx_true(p)[:-2], b"truncated"),
        ("PCX, 24-bit, cut in a run", pcx_true([[(1, 1, 1)] * 4])[:-1], b"truncated"),
        ("PCX, 32-bit, 65,536 colours", pcx_true([[c + (0,) for c in row] for row in many], 4), past % b"0, 256"),
        ("TGA, 24-bit, its pixels cut short", tga([[bytes(c) for c in row] for row in p])[:-1], b"a truncated TGA"),
        ("TGA, 24-bit, run-length coded, cut in a packet", tga([[bytes(c) for c in row] for row in p],
                                                             coded=True)[:-2], b"a truncated TGA"),
        ("TGA, colour-mapped, its map cut short", tga([[b"\0"]], kind=1, bits=8, cmap=[bytes(3)] * 40)[:100],
         b"a truncated TGA"),
        ("TGA, colour-mapped, 65,535 entries from index 1", tga([[b"\0\0"]], kind=1, bits=16, first=1,
                                                                cmap=[bytes(3)] * 65535),
         b"more than 65,535 colours: -n 65535 takes the first 65,535"),
        ("TGA, 24-bit, 65,536 colours, bottom row first", tga([[bytes(c) for c in row] for row in many]),
         past % b"0, 0"),
        ("-f tga on a raw palette", ORDER, b"not a TGA image: its header is damaged", [b"-f", b"tga"]),
        ("Aseprite, cut in its header", sprite[:100], b"a truncated Aseprite sprite", [b"-f", b"aseprite"]),
        ("Aseprite, cut in its palette", sprite[:-3], b"a truncated Aseprite sprite"),
        ("Aseprite, no frames", sprite[:6] + b"\0\0" + sprite[8:], b"an Aseprite sprite with no frames"),
        ("Aseprite, its frame's magic number wrong", sprite[:132] + b"\xfa\xf2" + sprite[134:],
         b"a damaged Aseprite sprite: its first frame has no 0xF1FA", [b"-f", b"aseprite"]),
        ("Aseprite, a chunk of 5 bytes", aseprite([struct.pack("<IH", 5, 0x2019)]),
         b"a damaged Aseprite sprite: a chunk of 5 bytes"),
        ("Aseprite, a palette chunk shorter than its entries",
         aseprite([ase_chunk(0x2019, struct.pack("<III8x", 2, 0, 1) + bytes(6))]),
         b"a damaged Aseprite sprite: a palette chunk longer than its size"),
        ("Aseprite, a palette's last entry past its size",
         aseprite([ase_chunk(0x2019, struct.pack("<III8x", 2, 0, 2) + bytes(18))]),
         b"a damaged Aseprite sprite: its palette's first and last entries are not within its size"),
        ("Aseprite, 65,536 colours", aseprite([new_palette([(1, 2, 3, 255, None)] * 65536)]),
         b"more than 65,535 colours: -n 65535 takes the first 65,535"),
        ("Aseprite, no palette in its first frame", aseprite(None, [[LAYER], [new_palette([(1, 2, 3, 255, None)])]]),
         b"an Aseprite sprite with no palette in its first frame"),
        ("-f aseprite on a raw palette", ORDER, b"not an Aseprite sprite: no 0xA5E0 at byte 4", [b"-f", b"aseprite"]),
    ]


# --- images in true colour: their pixels' colours ---------------------------
#
# A picture is rows, top to bottom, of pixels; each builder stores it as
# its format does, and the colours palconv must give are worked out here
# from the picture, in the order they first appear row by row.


def first_seen(colours):
    """colours, each (r, g, b, a), in the order they first appear."""
    seen = []
    for c in colours:
        if c not in seen:
            seen.append(c)
    return seen


def picture(rng, w, h, colours):
    return [[colours[rng.randrange(len(colours))] for _ in range(w)] for _ in range(h)]


def spread(v, bits):
    """A field of bits made 8 bits, over 0 to 255, as palconv spreads it."""
    return v * 255 // ((1 << bits) - 1)


def mask_bits(mask):
    """Where a mask starts and how many bits it has."""
    if mask == 0:
        return 0, 0
    shift = (mask & -mask).bit_length() - 1
    return shift, bin(mask).count("1")


def bmp_true(pixels, bits, header=40, compression=0, masks=None, topdown=False, table=b"", offset=None,
             width=None):
    """A BMP of pixels, each a tuple of the masks' fields (or B, G, R for
    24 bits, and a fourth byte for 32), its rows padded to 4 bytes, the
    bottom row first unless topdown; masks in the header from its 52
    bytes on, or after a header of 40 where the compression is 3 or 6."""
    h, w = len(pixels), len(pixels[0])
    rows = []
    for row in (pixels if topdown else pixels[::-1]):
        if bits == 24:
            data = b"".join(bytes(p) for p in row)
        else:
            data = b""
            for p in row:
                v = 0
                for field, mask in zip(p, masks):
                    v |= field << mask_bits(mask)[0]
                data += (v & ((1 << bits) - 1)).to_bytes(bits // 8, "little")
        rows.append(data + bytes(-len(data) % 4))
    image = b"".join(rows)
    w = w if width is None else width
    if header == 12:
        head = struct.pack("<IHHHH", 12, w, h, 1, bits)
        after = b""
    else:
        head = struct.pack("<IiiHHIIiiII", header, w, -h if topdown else h, 1, bits, compression, len(image),
                           2835, 2835, len(table) // 4, 0)
        fields = struct.pack("<IIII", *(list(masks or []) + [0] * 4)[:4])
        head += (fields + bytes(header))[:header - 40]
        after = fields[:12 if compression == 3 else 16] if header == 40 and compression in (3, 6) else b""
    at = 14 + len(head) + len(after) + len(table) if offset is None else offset
    return b"BM" + struct.pack("<IHHI", at + len(image), 0, 0, at) + head + after + table + image


def bmp_colour(p, bits, masks):
    """The colour palconv gives a BMP pixel: 24 bits B, G, R; else each
    field spread to 8 bits, no alpha field opaque."""
    if bits == 24:
        return (p[2], p[1], p[0], 255)
    out = [spread(v, mask_bits(m)[1]) for v, m in zip(p, masks)]
    return tuple(out[:3]) + ((out[3] if len(masks) > 3 and masks[3] else 255),)


def rle_pcx(data):
    """PCX's run-length coding of data: runs of up to 63, and a byte of
    0xC0 or more as a run of one."""
    out, i = b"", 0
    while i < len(data):
        n = 1
        while i + n < len(data) and n < 63 and data[i + n] == data[i]:
            n += 1
        out += bytes([data[i]]) if n == 1 and data[i] < 0xC0 else bytes([0xC0 | n, data[i]])
        i += n
    return out


def pcx_true(pixels, planes=3, encoding=1, across=False, pad=0):
    """A PCX of three planes of 8 bits (R, G, B) or four (and alpha), each
    line every plane's bytes in turn, padded to an even length (and pad
    more), run-length coded a line at a time or, across, as one stream."""
    h, w = len(pixels), len(pixels[0])
    per = w + (w % 2) + pad
    lines = [b"".join(bytes(p[k] for p in row) + bytes(per - w) for k in range(planes)) for row in pixels]
    if encoding == 0:
        data = b"".join(lines)
    elif across:
        data = rle_pcx(b"".join(lines))
    else:
        data = b"".join(rle_pcx(ln) for ln in lines)
    head = struct.pack("<BBBBHHHHHH", 0x0A, 5, encoding, 8, 0, 0, w - 1, h - 1, 300, 300) + bytes(48) \
        + bytes([0, planes]) + struct.pack("<HHHH", per, 1, 0, 0) + bytes(54)
    return head + data


def tga(pixels, kind=2, bits=24, alpha=0, top=False, leftward=False, coded=False, cmap=None, first=0, entry=24,
        ident=b"", footer=False, raw_runs=False):
    """A TGA of pixels, each the bytes of a pixel as TGA stores it (B, G,
    R, A; a 16-bit value; grey and alpha; an index), the bottom row first
    unless top, each row right to left if leftward; a colour map of
    entries' bytes from index first; run-length coded as runs of equal
    pixels (across rows), or, with raw_runs, as raw packets of up to 5."""
    h, w = len(pixels), len(pixels[0])
    rows = pixels if top else pixels[::-1]
    flat = [p for row in rows for p in (row[::-1] if leftward else row)]
    if not coded:
        data = b"".join(flat)
    elif raw_runs:
        data = b"".join(bytes([len(flat[i:i + 5]) - 1]) + b"".join(flat[i:i + 5]) for i in range(0, len(flat), 5))
    else:
        data, i = b"", 0
        while i < len(flat):
            n = 1
            while i + n < len(flat) and n < 128 and flat[i + n] == flat[i]:
                n += 1
            data += bytes([0x80 | (n - 1)]) + flat[i]
            i += n
    mapped = cmap is not None
    head = struct.pack("<BBBHHBHHHHBB", len(ident), 1 if mapped else 0, kind | (8 if coded else 0),
                       first if mapped else 0, len(cmap) if mapped else 0, entry if mapped else 0, 0, 0, w, h, bits,
                       alpha | (0x20 if top else 0) | (0x10 if leftward else 0))
    tail = bytes(8) + b"TRUEVISION-XFILE.\0" if footer else b""
    return head + ident + (b"".join(cmap) if mapped else b"") + data + tail


def bgr(c):
    """A colour (r, g, b, a) as TGA's B, G, R, A bytes."""
    return bytes([c[2], c[1], c[0], c[3]])


def tga16(c):
    """A colour of 5-bit fields and an alpha bit as TGA's 16 bits."""
    return struct.pack("<H", c[0] << 10 | c[1] << 5 | c[2] | (0x8000 if c[3] else 0))


def aseprite(chunks, frames=None, depth=32):
    """A sprite: its 128-byte header (the size, 0xA5E0, frames, 16 by 16,
    the depth, flags, speed, the transparent index, the count of colours,
    square pixels, a grid of 16), then its frames, each its size, 0xF1FA,
    its count of chunks (old and new), its duration, and its chunks."""
    frames = frames if frames is not None else [chunks]
    body = b""
    for cs in frames:
        data = b"".join(cs)
        body += struct.pack("<IHHHxxI", 16 + len(data), 0xF1FA, min(len(cs), 0xFFFF), 100, len(cs)) + data
    head = struct.pack("<IHHHHHIHIIB3xHBBhhHH", 128 + len(body), 0xA5E0, len(frames), 16, 16, depth, 1, 100, 0, 0,
                       0, 0, 1, 1, 0, 0, 16, 16)
    return head + bytes(128 - len(head)) + body


def ase_chunk(kind, data):
    return struct.pack("<IH", 6 + len(data), kind) + data


def new_palette(colours, first=0, size=None):
    """Chunk 0x2019: the palette's size, the first and last index set, 8
    bytes, then each entry: its flags (1: named), R, G, B, A, its name."""
    size = first + len(colours) if size is None else size
    data = struct.pack("<III8x", size, first, first + len(colours) - 1)
    for r, g, b, a, name in colours:
        data += struct.pack("<HBBBB", 0 if name is None else 1, r, g, b, a)
        data += b"" if name is None else struct.pack("<H", len(name)) + name
    return ase_chunk(0x2019, data)


def old_palette(packets, kind=0x0004):
    """Chunk 0x0004 (or 0x0011): packets, each the entries to skip and its
    colours' R, G, B."""
    data = struct.pack("<H", len(packets))
    for skip, colours in packets:
        data += bytes([skip, len(colours) % 256]) + b"".join(bytes(c[:3]) for c in colours)
    return ase_chunk(kind, data)


# chunks a sprite holds beside its palette: the colour profile (sRGB), a
# layer named Background, a cel of raw pixels
PROFILE = ase_chunk(0x2007, struct.pack("<HHI8x", 1, 0, 0))
LAYER = ase_chunk(0x2004, struct.pack("<HHHHHHBxxxH", 1, 0, 0, 0, 0, 0, 255, 10) + b"Background")
CEL = ase_chunk(0x2005, struct.pack("<HhhBHh5xHH", 0, 0, 0, 255, 0, 0, 1, 1) + bytes(4))

# the Python with Debian's Pillow, which reads BMP, PCX and TGA on its own
PILLOW_PYTHON = "/usr/bin/python3"
PILLOW_READS = r"""
import io, struct, sys
from PIL import Image
data = sys.stdin.buffer.read()
out = []
while data:
    n = struct.unpack("<I", data[:4])[0]
    seen, order = set(), []
    try:
        for c in Image.open(io.BytesIO(data[4:4 + n])).convert("RGBA").getdata():
            if c not in seen:
                seen.add(c)
                order.append(c)
        out.append(";".join("%d,%d,%d,%d" % c for c in order))
    except Exception as e:
        out.append("-" + str(e).split(" <")[0].replace("\n", " "))
    data = data[4 + n:]
sys.stdout.write("\n".join(out))
"""


def pillow_colours(files):
    """Each file's distinct colours in the order they first appear, as
    Pillow reads them, or why it does not; None if Pillow is not there."""
    import subprocess
    try:
        r = subprocess.run([PILLOW_PYTHON, "-c", PILLOW_READS], input=b"".join(struct.pack("<I", len(f)) + f
                                                                               for f in files),
                           capture_output=True, check=True)
    except (OSError, subprocess.CalledProcessError):
        return None
    return [line[1:] if line.startswith("-") else [tuple(int(v) for v in c.split(",")) for c in line.split(";")]
            for line in r.stdout.decode().split("\n")]


PILLOW = "pillow"
SKIPS = {PILLOW: "Pillow (Debian's python3-pil) is not installed for %s" % PILLOW_PYTHON}


def true_colour_cases():
    """(label, file, colours palconv must give, args): BMP, PCX and TGA
    in true colour and grey, and Aseprite's sprites."""
    import random
    rng = random.Random(7)
    rgb = [(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(40)]
    cases = []

    def bmp_case(label, bits, fields, masks=None, **kw):
        p = picture(rng, 7, 5, fields)
        want = first_seen(bmp_colour(c, bits, masks) for row in p for c in row)
        cases.append(("BMP, " + label, bmp_true(p, bits, masks=masks, **kw), want))

    bgr24 = [(b, g, r) for r, g, b in rgb]
    bmp_case("24-bit, bottom row first", 24, bgr24)
    bmp_case("24-bit, top row first", 24, bgr24, topdown=True)
    bmp_case("24-bit, OS/2's 12-byte header", 24, bgr24, header=12)
    bmp_case("24-bit, a 124-byte header and a colour table, passed over", 24, bgr24, header=124,
             table=bytes(range(64)))
    argb = [(r, g, b, rng.randrange(256)) for r, g, b in rgb]
    standard = [0xFF0000, 0xFF00, 0xFF, 0xFF000000]
    p = picture(rng, 6, 4, argb)
    cases.append(("BMP, 32-bit, no bit fields: the fourth byte is not alpha",
                  bmp_true(p, 32, masks=standard), first_seen(c[:3] + (255,) for row in p for c in row)))
    bmp_case("32-bit, bit fields with alpha in a 124-byte header", 32, argb, standard, header=124, compression=3)
    bmp_case("32-bit, bit fields after a 40-byte header: no alpha", 32, argb, standard[:3], compression=3)
    bmp_case("32-bit, alpha bit fields (6) after a 40-byte header", 32, argb, standard, compression=6)
    bmp_case("32-bit, 2-10-10-10 bit fields in a 56-byte header", 32,
             [(rng.randrange(1024), rng.randrange(1024), rng.randrange(1024), rng.randrange(4)) for _ in range(20)],
             [0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000], header=56, compression=3)
    fives = [(rng.randrange(32), rng.randrange(32), rng.randrange(32)) for _ in range(30)]
    bmp_case("16-bit, no bit fields: 5-5-5", 16, fives, [0x7C00, 0x3E0, 0x1F])
    bmp_case("16-bit, 5-6-5 bit fields after a 40-byte header, top row first", 16,
             [(r, rng.randrange(64), b) for r, _, b in fives], [0xF800, 0x7E0, 0x1F], compression=3, topdown=True)
    bmp_case("16-bit, 4-4-4-4 bit fields with alpha in a 108-byte header", 16,
             [(rng.randrange(16), rng.randrange(16), rng.randrange(16), rng.randrange(16)) for _ in range(30)],
             [0xF00, 0xF0, 0xF, 0xF000], header=108, compression=3)
    bmp_case("24-bit, 3 pixels a row: rows padded to 4 bytes", 24, bgr24[:5])

    def pcx_case(label, planes=3, **kw):
        p = picture(rng, 9, 6, [c + (rng.randrange(256),) for c in rgb[:12]] + [(0xC5, 0xC5, 0xC5, 0xC5)])
        want = first_seen((c[0], c[1], c[2], c[3] if planes == 4 else 255) for row in p for c in row)
        cases.append(("PCX, " + label, pcx_true(p, planes, **kw), want))

    pcx_case("24-bit, three planes, run-length coded")
    pcx_case("24-bit, not coded", encoding=0)
    pcx_case("24-bit, runs across the lines' ends", across=True, pad=4)
    pcx_case("32-bit, four planes: the fourth is alpha", 4)

    def tga_case(label, pixels, want, **kw):
        cases.append(("TGA, " + label, tga(pixels, **kw), want))

    rgba = [c + (rng.randrange(256),) for c in rgb]
    p = picture(rng, 7, 5, rgba)
    opaque = first_seen(c[:3] + (255,) for row in p for c in row)
    alpha = first_seen(row_c for row in p for row_c in row)
    b24 = [[bgr(c)[:3] for c in row] for row in p]
    b32 = [[bgr(c) for c in row] for row in p]
    tga_case("24-bit, the bottom row first", b24, opaque)
    tga_case("24-bit, the top row first", b24, opaque, top=True)
    tga_case("24-bit, each row right to left", b24, opaque, leftward=True)
    tga_case("24-bit, right to left and bottom first, with an ID and the footer", b24, opaque, leftward=True,
             ident=b"made in test", footer=True)
    tga_case("32-bit, 8 bits of alpha", b32, alpha, bits=32, alpha=8)
    tga_case("32-bit, no alpha bits: opaque", b32, opaque, bits=32)
    tga_case("32-bit, run-length coded, runs across rows", b32, alpha, bits=32, alpha=8, coded=True)
    tga_case("24-bit, run-length coded in raw packets", b24, opaque, coded=True, raw_runs=True, top=True)
    f5 = [(rng.randrange(32), rng.randrange(32), rng.randrange(32), rng.randrange(2)) for _ in range(20)]
    p = picture(rng, 6, 6, f5)
    tga_case("16-bit, its top bit alpha", [[tga16(c) for c in row] for row in p],
             first_seen((spread(c[0], 5), spread(c[1], 5), spread(c[2], 5), 255 * c[3]) for row in p for c in row),
             bits=16, alpha=1)
    tga_case("15-bit", [[tga16(c) for c in row] for row in p],
             first_seen((spread(c[0], 5), spread(c[1], 5), spread(c[2], 5), 255) for row in p for c in row), bits=15)
    tga_case("24-bit, a colour map it does not use, passed over", b24, opaque, cmap=[bytes(3)] * 4)
    g = picture(rng, 8, 4, [(v, rng.randrange(256)) for v in range(0, 256, 16)])
    tga_case("grey, 8 bits", [[bytes(c[:1]) for c in row] for row in g],
             first_seen((c[0],) * 3 + (255,) for row in g for c in row), kind=3, bits=8)
    tga_case("grey and alpha, 16 bits, run-length coded", [[bytes(c) for c in row] for row in g],
             first_seen((c[0],) * 3 + (c[1],) for row in g for c in row), kind=3, bits=16, alpha=8, coded=True)
    index = [[bytes([rng.randrange(4)]) for _ in range(5)] for _ in range(3)]
    tga_case("colour-mapped, 24-bit entries: its map, whatever its pixels", index,
             [c[:3] + (255,) for c in rgba[:6]], kind=1, bits=8, cmap=[bgr(c)[:3] for c in rgba[:6]])
    tga_case("colour-mapped, 32-bit entries with alpha, run-length coded", index, rgba[:5], kind=1, bits=8,
             cmap=[bgr(c) for c in rgba[:5]], entry=32, alpha=8, coded=True)
    tga_case("colour-mapped, 16-bit entries from index 3: black before them", index,
             [(0, 0, 0, 255)] * 3 + [(spread(c[0], 5), spread(c[1], 5), spread(c[2], 5), 255) for c in f5[:4]],
             kind=1, bits=8, cmap=[tga16(c) for c in f5[:4]], first=3, entry=16)
    big = [[bgr(rgba[(x + y) % 4])[:3] for x in range(15)] for y in range(16)]
    cases.append(("TGA of a raw palette's size (768 bytes), its pixels filling it", tga(big, footer=False)
                  + bytes(30), first_seen(rgba[(x + y) % 4][:3] + (255,) for y in range(16) for x in range(15))))
    return cases


def ase_cases():
    """(label, file, colours with names, args): Aseprite's sprites."""
    named = [(0, 0, 0, 0, b"Transparent"), (254, 91, 89, 255, None), (247, 165, 71, 255, b"Orange"),
             (243, 206, 82, 128, "Ünïcode yellow".encode())]
    old = [(10, 20, 30), (40, 50, 60), (70, 80, 90)]
    many = [(i % 256, i // 256, 7, 255 - i % 200, b"Colour %d" % i if i % 3 == 0 else None) for i in range(1000)]
    return [
        ("its palette (0x2019), alpha and names, among the chunks Aseprite writes",
         aseprite([PROFILE, new_palette(named), old_palette([(0, named)]), LAYER, CEL]), named),
        ("an indexed sprite of 8 bits", aseprite([new_palette(named), LAYER], depth=8), named),
        ("the new palette before the old one, and after it", aseprite([old_palette([(0, old)]), new_palette(named)]),
         named),
        ("an old palette (0x0004) alone: its packets, entries skipped are black",
         aseprite([old_palette([(0, old[:1]), (2, old[1:])]), LAYER]),
         [old[0] + (255, None), (0, 0, 0, 255, None), (0, 0, 0, 255, None)] + [c + (255, None) for c in old[1:]]),
        ("an old palette of 6 bits (0x0011)", aseprite([old_palette([(0, [(63, 0, 21)])], 0x0011)]),
         [(255, 0, 85, 255, None)]),
        ("the first frame's palette, not the second's", aseprite(None, [[new_palette(named[:2])],
                                                                       [new_palette(named)]]), named[:2]),
        ("entries set from index 2 of 5: the others black", aseprite([new_palette(named[:3], first=2, size=5)]),
         [(0, 0, 0, 255, None)] * 2 + named[:3]),
        ("of 512 bytes, whose size spells Photoshop's version 2 and a count",
         aseprite([new_palette(named[:1]), ase_chunk(0x2004, bytes(328 - len(named[0][4])))]), named[:1]),
        ("a sprite of 256 colours in the new palette",
         aseprite([new_palette([(i, 255 - i, i // 2, 255, None) for i in range(256)])]),
         [(i, 255 - i, i // 2, 255, None) for i in range(256)]),
        ("a sprite of 1,000 colours, every third named, from index 10 of 1,020",
         aseprite([new_palette(many, first=10, size=1020)]),
         [(0, 0, 0, 255, None)] * 10 + many + [(0, 0, 0, 255, None)] * 10),
    ]


def image_cases():
    """The image group's cases: each image as palconv -t txt gives its
    colours, worked out here; each BMP, PCX and TGA also against Pillow's
    reading of the same bytes."""
    cases = []
    built = true_colour_cases()
    for label, data, want in built:
        cases.append(("image: " + label, [b"-t", b"txt", b"in"], {b"in": data}, "pipe", txt_of(want), b"", 0))
    # Pillow gives a colour-mapped image's pixels, not its map; it takes
    # alpha from a 32-bit TGA whose descriptor gives it no alpha bits, and
    # none from a 16-bit one's top bit where it gives one: palconv's rules
    # there are checked above alone
    differ = ("colour-mapped", "TGA, 32-bit, no alpha bits", "TGA, 16-bit")
    kept = [(label, data) for label, data, _ in built if not any(d in label for d in differ)]
    pillow = pillow_colours([data for _, data in kept])
    for i, (label, data) in enumerate(kept):
        got = None if pillow is None else pillow[i]
        flags = (PILLOW,) if got is None else ()
        if isinstance(got, str):
            flags = ("pillow: " + got,)
            SKIPS[flags[0]] = "Pillow does not read it: " + got
        cases.append(("image: " + label + ", as Pillow reads it", [b"-t", b"txt", b"in"], {b"in": data}, "pipe",
                      txt_of(got) if isinstance(got, list) else b"", b"", 0) + flags)
    for label, data, want in ase_cases():
        cases.append(("image: Aseprite, " + label, [b"-t", b"gpl", b"in.ase"], {b"in.ase": data}, "pipe",
                      gpl_of(want), b"", 0))
    named = ase_cases()[0]
    cases.append(("image: Aseprite, -n 2", [b"-n", b"2", b"-t", b"gpl", b"in.aseprite"], {b"in.aseprite": named[1]},
                  "pipe", gpl_of(named[2][:2], b"in"), b"", 0))
    # -n N on rows stored bottom first: N held at a time, the first N kept
    import random
    rng = random.Random(11)
    many = [(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(400)]
    for n, w, h in [(256, 37, 29), (5, 9, 8), (40, 23, 31)]:
        p = picture(rng, w, h, many)
        want = first_seen(c + (255,) for row in p for c in row)[:n]
        for label, data in [("BMP", bmp_true([[(b, g, r) for r, g, b in row] for row in p], 24)),
                            ("TGA", tga([[bytes([b, g, r]) for r, g, b in row] for row in p]))]:
            cases.append(("image: -n %d on a %s of %d colours, bottom row first: its first %d from the top"
                          % (n, label, len(first_seen(c for row in p for c in row)), n),
                          [b"-n", b"%d" % n, b"-t", b"txt", b"in"], {b"in": data}, "pipe", txt_of(want), b"", 0))
    p = [[(1, 1, 1)] * 2 + [(9, 9, 9)], [(5, 5, 5)] * 3, [(7, 7, 7)] * 3]
    for label, data in [("BMP, bottom row first", bmp_true(p, 24)), ("BMP, top row first", bmp_true(p, 24,
                                                                                                  topdown=True)),
                        ("TGA, bottom row first", tga([[bytes(c) for c in row] for row in p])),
                        ("PCX", pcx_true([[c + (0,) for c in row] for row in p]))]:
        cases.append(("image: -n 2 on a %s: the first two from the top" % label, [b"-n", b"2", b"-t", b"txt", b"in"],
                      {b"in": data}, "pipe", txt_of([(1, 1, 1, 255), (9, 9, 9, 255)]), b"", 0))
    return cases
