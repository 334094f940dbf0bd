# SPDX-License-Identifier: MIT
"""palconv's cases for the palettes of GIF, BMP and PCX images: files built from the formats' documented
layouts, as their programs write them, and their faults.  Each list holds
cases of palconv_test.py's tables."""

import struct

from palettes import padded, triples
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
    cases = [("read: " + c[0], [b"-t", b"act", b"in"], {b"in": c[1]}, "pipe", act(*c[2:]), b"", 0)
             for c in gif_cases + bmp_cases + pcx_cases]
    return cases + [("read: " + label, [b"-t", b"raw", b"in"], {b"in": data}, "pipe", data, b"", 0)
                    for label, data in raws]


def reject_cases():
    """Each fault, with its message."""
    bmp_reads = b"-bit BMP holds no palette: palconv reads 1-, 4- and 8-bit BMPs"
    pcx_reads = b"-bit PCX holds no palette: palconv reads PCX images of up to 256 colours"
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
        ("BMP, 24-bit", bmp(24, b""), b"a 24" + bmp_reads),
        ("BMP, 16-bit", bmp(16, b"", 56), b"a 16" + bmp_reads),
        ("BMP, 32-bit", bmp(32, b"", 124), b"a 32" + bmp_reads),
        ("BMP, 2-bit", bmp(2, FOUR), b"a 2-bit BMP is not read: palconv reads 1-, 4- and 8-bit BMPs"),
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
        ("PCX, 24-bit", pcx(8, 3, end=b"\x0c" + ORDER), b"a 24" + pcx_reads),
        ("PCX, 32-bit", pcx(8, 4), b"a 32" + pcx_reads),
        ("PCX, truncated in its header", pcx(4)[:100], b"truncated", [b"-f", b"pcx"]),
        ("PCX, a byte too few a line", zsoft(line=15) + bytes(61) + bytes(800),
         b"a PCX of 15 bytes a line, where its width needs 16"),
        ("-f pcx on a raw palette", ORDER, b"not a PCX image: its header is damaged", [b"-f", b"pcx"]),
    ]
    return [("reject: " + c[0], (c[3] if len(c) > 3 else []) + [b"-t", b"gpl", b"in"], {b"in": c[1]},
             "pipe", b"", of(c[2]), 1) for c in cases]
