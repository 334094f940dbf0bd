# SPDX-License-Identifier: MIT
"""Palette files built from their formats' documented layouts, for palconv's
tests: GIMP's, Paint.NET's, Lospec's hex list, Microsoft's RIFF, and PNG
with Python's zlib.  None comes from palconv itself."""

import struct
import zlib


def padded(colours):
    """A raw palette of colours (R, G, B triples), padded with black."""
    return bytes(c for rgb in colours for c in rgb) + bytes(768 - 3 * len(colours))


def triples(raw):
    return [tuple(raw[i:i + 3]) for i in range(0, len(raw), 3)]


# --- each format, from its documented layout --------------------------------


def gpl(raw, name=b"p", names=None, nl=b"\n"):
    """A GIMP palette as GIMP writes it: the header, Name, Columns, #, then
    "%3d %3d %3d\\tNAME" a colour."""
    lines = [b"GIMP Palette", b"Name: " + name, b"Columns: 16", b"#"]
    for i, (r, g, b) in enumerate(triples(raw)):
        lines.append(b"%3d %3d %3d\t%s" % (r, g, b, names(i) if names else b"Index %d" % i))
    return b"".join(ln + nl for ln in lines)


def hexlist(raw, fmt=b"%02x%02x%02x", nl=b"\n"):
    return b"".join(fmt % rgb + nl for rgb in triples(raw))


def paintnet(raw, name=b"p", head=None, fmt=b"FF%02X%02X%02X", nl=b"\n"):
    head = head or [b";paint.net Palette File", b";Palette Name: " + name, b";Colors: 256"]
    return b"".join(ln + nl for ln in head + [fmt % rgb for rgb in triples(raw)])


def riff(raw, flags=0, extra=b"", count=None, size=None):
    """A RIFF palette: RIFF, its size, PAL, a data chunk of version 0x0300,
    the count, and R, G, B, flags a colour; extra chunks before it."""
    entries = b"".join(bytes(rgb) + bytes([flags]) for rgb in triples(raw))
    n = len(entries) // 4 if count is None else count
    data = struct.pack("<HH", 0x0300, n) + entries
    body = b"PAL " + extra + b"data" + struct.pack("<I", len(data) if size is None else size) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def chunk(kind, data, crc=None):
    c = zlib.crc32(kind + data) if crc is None else crc
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", c & 0xFFFFFFFF)


PNG = b"\x89PNG\r\n\x1a\n"


def png_written(raw):
    """The PNG palconv writes: 16 by 16, 8-bit indexed, PLTE the palette,
    pixel k entry k, one stored zlib block."""
    rows = b"".join(b"\x00" + bytes(range(16 * y, 16 * y + 16)) for y in range(16))
    stored = b"\x78\x01" + b"\x01" + struct.pack("<HH", len(rows), len(rows) ^ 0xFFFF) + rows \
        + struct.pack(">I", zlib.adler32(rows))
    assert zlib.decompress(stored) == rows
    return PNG + chunk(b"IHDR", struct.pack(">IIBBBBB", 16, 16, 8, 3, 0, 0, 0)) \
        + chunk(b"PLTE", raw) + chunk(b"IDAT", stored) + chunk(b"IEND", b"")


def png_indexed(raw, depth=8, extra=b"", colour=3):
    """An indexed PNG as a paint program saves it: IHDR, sRGB and gAMA,
    PLTE, tRNS, compressed image data, IEND."""
    width = 4
    rows = b"".join(b"\x00" + bytes(width * depth // 8) for _ in range(2))
    return PNG + chunk(b"IHDR", struct.pack(">IIBBBBB", width, 2, depth, colour, 0, 0, 0)) \
        + chunk(b"sRGB", b"\x00") + chunk(b"gAMA", struct.pack(">I", 45455)) + extra \
        + chunk(b"PLTE", raw) + chunk(b"tRNS", b"\x00") \
        + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


# --- a PNG of any colour type, from its pixels ------------------------------

# samples a pixel, by colour type: grey, -, RGB, indexed, grey and alpha,
# -, RGBA
SAMPLES = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
# Adam7's passes: the first column and row, and the steps between
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def _filtered(row, prev, kind, bpp):
    """A row of bytes filtered by filter kind, as PNG's filters define."""
    out = bytearray()
    for i, x in enumerate(row):
        a = row[i - bpp] if i >= bpp else 0
        b = prev[i]
        c = prev[i - bpp] if i >= bpp else 0
        pred = [0, a, b, (a + b) // 2, _paeth(a, b, c)][kind]
        out.append((x - pred) & 255)
    return bytes([kind]) + bytes(out)


def _packed(samples, depth):
    """Samples of one row as bytes: 16 bits big-endian, 8 bits, or packed
    from the high bit for fewer."""
    if depth == 16:
        return b"".join(struct.pack(">H", v) for v in samples)
    if depth == 8:
        return bytes(samples)
    out, bits, n = bytearray(), 0, 0
    for v in samples:
        bits, n = bits << depth | v, n + depth
        if n == 8:
            out.append(bits)
            bits, n = 0, 0
    if n:
        out.append(bits << (8 - n))
    return bytes(out)


def png_image(pixels, colour=2, depth=8, interlace=0, extra=b"", level=6, split=None):
    """A PNG of pixels, rows of tuples of samples in the image's own depth;
    each row filtered by the next of PNG's five filters in turn, the image
    data compressed by zlib at level, in IDAT chunks of split bytes (one
    chunk if None), extra chunks (PLTE, tRNS) before it."""
    height, width = len(pixels), len(pixels[0])
    n = SAMPLES[colour]
    bpp = max(1, n * depth // 8)
    passes = ADAM7 if interlace else [(0, 0, 1, 1)]
    raw, kind = bytearray(), 0
    for x0, y0, dx, dy in passes:
        prev = None
        for y in range(y0, height, dy):
            row = _packed([s for x in range(x0, width, dx) for s in pixels[y][x]], depth)
            if not row:
                continue
            prev = prev or bytes(len(row))
            raw += _filtered(row, prev, kind % 5, bpp)
            prev, kind = row, kind + 1
    data = zlib.compress(bytes(raw), level)
    split = split or len(data)
    idat = b"".join(chunk(b"IDAT", data[i:i + split]) for i in range(0, len(data), split))
    return PNG + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace)) \
        + extra + idat + chunk(b"IEND", b"")


def txt_of(colours, name=b"in"):
    """Paint.NET's text for colours, R, G, B, A each, as palconv writes it."""
    return b";paint.net Palette File\n;Palette Name: %s\n;Colors: %d\n" % (name, len(colours)) + \
        b"".join(b"%02X%02X%02X%02X\n" % (a, r, g, b) for r, g, b, a in colours)


def first_colours(pixels, rgba):
    """The distinct colours of pixels in the order they first appear, row
    by row, each made R, G, B, A of 8 bits by rgba(pixel)."""
    seen = []
    for row in pixels:
        for p in row:
            c = rgba(p)
            if c not in seen:
                seen.append(c)
    return seen


# --- a palette of N colours with alpha and names, as each format holds it ---
#
# A palette here is a list of colours (r, g, b, a, name), name None where
# the colour has none.


def gpl_of(colours, title=b"in", nl=b"\n"):
    """A GIMP palette as palconv writes it: Aseprite's Channels: RGBA, and
    four numbers a colour, only where some alpha is below 255."""
    rgba = any(c[3] != 255 for c in colours)
    lines = [b"GIMP Palette", b"Name: " + title, b"Columns: 16"] + ([b"Channels: RGBA"] if rgba else []) + [b"#"]
    for i, (r, g, b, a, name) in enumerate(colours):
        numbers = b"%3d %3d %3d" % (r, g, b) + (b" %3d" % a if rgba else b"")
        lines.append(numbers + b"\t" + (name if name is not None else b"Index %d" % i))
    return b"".join(ln + nl for ln in lines)


def hex_of(colours, nl=b"\n"):
    return b"".join(b"%02x%02x%02x" % c[:3] + nl for c in colours)


def txt_palette(colours, title=b"in", nl=b"\n"):
    """Paint.NET's palette as palconv writes it, AARRGGBB a colour."""
    lines = [b";paint.net Palette File", b";Palette Name: " + title, b";Colors: %d" % len(colours)]
    lines += [b"%02X%02X%02X%02X" % (c[3], c[0], c[1], c[2]) for c in colours]
    return b"".join(ln + nl for ln in lines)


def act_of(colours):
    """Photoshop's colour table: 768 bytes for 256 colours none of which is
    transparent; else 772, with the count and the index of the one fully
    transparent colour when the others are opaque (else 0xFFFF)."""
    rgb = b"".join(bytes(c[:3]) for c in colours).ljust(768, b"\0")
    clear = [i for i, c in enumerate(colours) if c[3] == 0]
    others = [c for c in colours if c[3] not in (0, 255)]
    index = clear[0] if len(clear) == 1 and not others else 0xFFFF
    if len(colours) == 256 and index == 0xFFFF:
        return rgb
    return rgb + struct.pack(">HH", len(colours), index)


def riff_of(colours):
    return riff(b"".join(bytes(c[:3]) for c in colours))


def swatch_of(colours, scale=1):
    """The PNG palconv writes: pixel k of 16 columns (one row of N under
    16) is entry k, each S by S pixels, a cell past the last entry the
    last; 8-bit indexed, PLTE the colours, tRNS their alpha up to the last
    that is not opaque, image data in stored zlib blocks."""
    n = len(colours)
    cols, rows = min(n, 16), (n + 15) // 16
    w, h = cols * scale, rows * scale
    raw = b"".join(b"\x00" + bytes(min(y // scale * 16 + x // scale, n - 1) for x in range(w)) for y in range(h))
    blocks = [raw[i:i + 65535] for i in range(0, len(raw), 65535)]
    stored = b"\x78\x01" + b"".join(bytes([i == len(blocks) - 1]) + struct.pack("<HH", len(b), len(b) ^ 0xFFFF) + b
                                    for i, b in enumerate(blocks)) + struct.pack(">I", zlib.adler32(raw))
    assert zlib.decompress(stored) == raw
    alpha = [c[3] for c in colours]
    last = max([i + 1 for i, a in enumerate(alpha) if a != 255] or [0])
    trns = chunk(b"tRNS", bytes(alpha[:last])) if last else b""
    return PNG + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 3, 0, 0, 0)) \
        + chunk(b"PLTE", b"".join(bytes(c[:3]) for c in colours)) + trns + chunk(b"IDAT", stored) \
        + chunk(b"IEND", b"")
