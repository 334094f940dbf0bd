/* SPDX-License-Identifier: MIT */
/*
 * Aseprite's sprites (.aseprite, .ase), read: the palette of the first
 * frame, with each colour's alpha and name.  A sprite is little-endian: a
 * 128-byte header (the file's size, 0xA5E0 at byte 4, the frames, the
 * width, height and colour depth), then each frame: its size, 0xF1FA, a
 * count of chunks, and the chunks, each its size (with its own 6 bytes),
 * its type and its data.  The palette is chunk 0x2019 (its size, the
 * first and last index it sets, 8 bytes, then each entry: flags, R, G, B,
 * A, and a name where flag 1 is set); older sprites have chunk 0x0004 or
 * 0x0011 (packets of entries to skip, a count, 0 for 256, and R, G, B
 * each, of 0 to 255 or of 0 to 63), which a 0x2019 overrides.
 */
#include <cstdio>

#include "palconv.h"

/* Adobe's swatches, .ase too, start "ASEF": a sprite is told by its
   magic numbers, its colour depth, and its first frame's */
int
looks_aseprite(const unsigned char *h, std::size_t n)
{
	unsigned long depth;

	if (n < 16 || le(h + 4, 2) != 0xA5E0UL)
		return 0;
	depth = le(h + 12, 2);
	if (depth != 8 && depth != 16 && depth != 32)
		return 0;
	if (n >= 134)
		return le(h + 132, 2) == 0xF1FAUL;
	return !raw_sized(n);
}

static const unsigned char Black[3] = {0, 0, 0};

/* bytes left of the chunk being read */
static unsigned long left;

/* n bytes of the chunk into p */
static int
chunk_take(unsigned char *p, std::size_t n)
{
	if (n > left)
		return fail("a damaged Aseprite sprite: a palette chunk "
		            "longer than its size");
	left -= (unsigned long)n;
	if (!take(p, n))
		return fail("a truncated Aseprite sprite");
	return 1;
}

/* n black entries; once the palette is as full as it gets, the rest only
   counted */
static int
blacks(unsigned long n)
{
	for (; n > 0; n--) {
		unsigned before = pal.n;

		if (!add(Black, 255))
			return 0;
		if (pal.n == before) {
			total += n - 1;
			return 1;
		}
	}
	return 1;
}

/* the entries of chunk 0x2019 */
static int
new_palette()
{
	unsigned char b[255];
	unsigned long size;
	unsigned long first;
	unsigned long last;
	unsigned long i;

	if (!chunk_take(b, 20))
		return 0;
	size = le(b, 4);
	first = le(b + 4, 4);
	last = le(b + 8, 4);
	if (size == 0 || first > last || last >= size)
		return fail("a damaged Aseprite sprite: its palette's first "
		            "and last entries are not within its size");
	/* entries before the first given are black, and so are those
	   after the last */
	if (!blacks(first))
		return 0;
	for (i = first; i <= last; i++) {
		unsigned long flags;

		if (!chunk_take(b, 6))
			return 0;
		flags = le(b, 2);
		if (!add(b + 2, b[5]))
			return 0;
		if ((flags & 1) != 0) {
			unsigned long n;
			std::size_t got;

			if (!chunk_take(b, 2))
				return 0;
			n = le(b, 2);
			got = n < sizeof b ? (std::size_t)n : sizeof b;
			if (!chunk_take(b, got))
				return 0;
			setname(lastname(), reinterpret_cast<const char *>(b),
			        got);
			if (n > (unsigned long)got) {
				unsigned long rest = n - (unsigned long)got;

				if (rest > left)
					return fail(
					        "a damaged Aseprite sprite: a "
					        "palette chunk longer than its "
					        "size");
				left -= rest;
				if (!pass(rest))
					return fail("a truncated Aseprite "
					            "sprite");
			}
		}
	}
	return blacks(size - 1 - last);
}

/* the packets of chunk 0x0004, or of 0x0011 with sixes (0 to 63) */
static int
old_palette(int sixes)
{
	unsigned char b[3];
	unsigned char rgb[3];
	unsigned long packets;
	unsigned long p;
	unsigned long at = 0;

	if (!chunk_take(b, 2))
		return 0;
	packets = le(b, 2);
	for (p = 0; p < packets; p++) {
		unsigned long count;
		unsigned long i;

		if (!chunk_take(b, 2))
			return 0;
		at += b[0];
		count = b[1] == 0 ? 256 : b[1];
		for (i = 0; i < count; i++, at++) {
			int k;

			if (!chunk_take(b, 3))
				return 0;
			/* entries skipped over are black */
			if (total < at && !blacks(at - total))
				return 0;
			for (k = 0; k < 3; k++)
				rgb[k] =
				        (unsigned char)(sixes ? b[k] * 255U / 63
				                              : b[k]);
			if (!add(rgb, 255))
				return 0;
		}
	}
	return 1;
}

int
read_aseprite()
{
	unsigned char b[128];
	unsigned long chunks;
	unsigned long c;
	int found_new = 0;
	int found_old = 0;

	if (!take(b, 128))
		return fail("a truncated Aseprite sprite");
	if (le(b + 4, 2) != 0xA5E0UL)
		return fail("not an Aseprite sprite: no 0xA5E0 at byte 4");
	if (le(b + 6, 2) == 0)
		return fail("an Aseprite sprite with no frames");
	if (!take(b, 16))
		return fail("a truncated Aseprite sprite");
	if (le(b + 4, 2) != 0xF1FAUL)
		return fail("a damaged Aseprite sprite: its first frame has no "
		            "0xF1FA");
	chunks = le(b + 12, 4);
	if (chunks == 0)
		chunks = le(b + 6, 2);
	for (c = 0; c < chunks; c++) {
		unsigned long size;
		unsigned long type;

		if (!take(b, 6))
			return fail("a truncated Aseprite sprite");
		size = le(b, 4);
		type = le(b + 4, 2);
		if (size < 6)
			return failn("a damaged Aseprite sprite: a chunk of ",
			             size, " bytes");
		left = size - 6;
		/* the new palette over an old one; of the old, which hold the
		   same colours, the first */
		if (type == 0x2019 && !found_new) {
			if (found_old)
				reset();
			if (!new_palette())
				return 0;
			found_new = 1;
		} else if ((type == 0x0004 || type == 0x0011) && !found_new &&
		           !found_old) {
			if (!old_palette(type == 0x0011))
				return 0;
			found_old = 1;
		}
		if (!pass(left))
			return fail("a truncated Aseprite sprite");
	}
	if (!found_new && !found_old)
		return fail("an Aseprite sprite with no palette in its first "
		            "frame");
	if (keep != 0 && pal.n > keep)
		pal.n = keep;
	return 1;
}
