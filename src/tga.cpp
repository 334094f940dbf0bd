/* SPDX-License-Identifier: MIT */
/*
 * TGA images, read: a colour-mapped image's colour map, or the distinct
 * colours of a true-colour or grey image's pixels (colours.cpp), a row at
 * a time, and under -q those of a colour-mapped one's too.  TGA is
 * little-endian and has no signature at its start: it is known by a header
 * whose fields agree with each other.
 *
 * The 18-byte header: the length of the image's name (ID), whether there
 * is a colour map (0 or 1), the image's type (1 colour-mapped, 2 true
 * colour, 3 grey; 9, 10 and 11 the same run-length coded), the map's
 * first index, length and entry size (15, 16, 24 or 32 bits), the
 * image's origin, width and height, its bits a pixel, and a descriptor:
 * its alpha ("attribute") bits, bit 4 set where rows run right to left,
 * bit 5 where the top row comes first.  Then the ID, the map, the pixels.
 */
#include <cstdio>
#include <cstdlib>

#include "palconv.h"

/* the header's type, made 1, 2 or 3 (coded or not) */
static unsigned
kind(const unsigned char *h)
{
	return h[2] & 7U;
}

/* whether the header's fields are those TGA has, and agree */
static int
tga_header(const unsigned char *h)
{
	unsigned type = h[2];
	unsigned entry = h[7];
	unsigned depth = h[16];

	if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 &&
	    type != 11)
		return 0;
	if (h[1] > 1 || (kind(h) == 1 && h[1] != 1))
		return 0;
	if (h[1] == 1 &&
	    ((entry != 15 && entry != 16 && entry != 24 && entry != 32) ||
	     le(h + 5, 2) == 0))
		return 0;
	if (kind(h) == 2
	            ? depth != 15 && depth != 16 && depth != 24 && depth != 32
	            : depth != 8 && depth != 16)
		return 0;
	return (h[17] & 0xC0) == 0 && (h[17] & 15) <= 8 && le(h + 12, 2) > 0 &&
	       le(h + 14, 2) > 0;
}

/* the bytes of the ID and colour map, before the pixels */
static unsigned long
tga_before(const unsigned char *h)
{
	return 18 + (unsigned long)h[0] +
	       (h[1] == 1 ? le(h + 5, 2) * ((h[7] + 7UL) / 8) : 0);
}

/*
 * A file of a raw palette's size must be more: no colour map's fields
 * without a map, a map that a pixel's bits can index, alpha bits that its
 * pixels have, and, where the whole file is at hand, room for its pixels
 * or TGA's footer at its end.
 */
static int
tga_strict(const unsigned char *h, std::size_t n)
{
	static const char Footer[] = "TRUEVISION-XFILE.";
	unsigned attr = h[17] & 15U;
	unsigned bits = kind(h) == 1 ? h[7] : h[16];
	unsigned long need;

	if (n < Headsize && n >= 26) {
		std::size_t i;

		for (i = 0; i < 18 && h[n - 18 + i] == (unsigned char)Footer[i];
		     i++)
			;
		if (i == 18)
			return 1;
	}
	if (h[1] == 0 && (le(h + 3, 2) != 0 || le(h + 5, 2) != 0))
		return 0;
	if (kind(h) == 1 && le(h + 3, 2) + le(h + 5, 2) > 1UL << h[16])
		return 0;
	if (attr != 0 && !(attr == 8 && bits == 32) &&
	    !(attr == 1 && bits == 16) &&
	    !(attr == 8 && kind(h) == 3 && h[16] == 16))
		return 0;
	need = tga_before(h) +
	       ((h[2] & 8) != 0
	                ? 1
	                : le(h + 12, 2) * le(h + 14, 2) * ((h[16] + 7UL) / 8));
	return n >= Headsize || n >= need;
}

int
looks_tga(const unsigned char *h, std::size_t n)
{
	return n >= 18 && tga_header(h) && (!raw_sized(n) || tga_strict(h, n));
}

/* a pixel or map entry of bits at p as a colour: grey in a grey image of
   header h, with alpha where its descriptor gives it bits */
static unsigned long
tga_colour(const unsigned char *p, unsigned bits, const unsigned char *h)
{
	unsigned attr = h[17] & 15U;

	if (kind(h) == 3)
		return colour_key(p[0], p[0], p[0],
		                  bits == 16 && attr != 0 ? p[1] : 255U);
	if (bits == 15 || bits == 16) {
		unsigned long v = le(p, 2);

		return colour_key((unsigned)((v >> 10 & 31) * 255 / 31),
		                  (unsigned)((v >> 5 & 31) * 255 / 31),
		                  (unsigned)((v & 31) * 255 / 31),
		                  bits == 16 && attr != 0
		                          ? ((v & 0x8000) != 0 ? 255U : 0U)
		                          : 255U);
	}
	return colour_key(p[2], p[1], p[0],
	                  bits == 32 && attr != 0 ? p[3] : 255U);
}

/* the colour map, as the palette: a map whose first index is F starts
   at entry F, and entries 0 to F - 1 are black */
static int
tga_map(const unsigned char *h)
{
	unsigned long first = le(h + 3, 2);
	unsigned long count = le(h + 5, 2);
	unsigned bits = h[7];
	unsigned long i;

	for (i = 0; i < first + count; i++) {
		unsigned char e[4] = {0, 0, 0, 255};
		unsigned long key;
		unsigned char rgb[3];

		if (i >= first && !take(e, (bits + 7U) / 8))
			return fail("a truncated TGA");
		key = i < first ? colour_key(0, 0, 0, 255)
		                : tga_colour(e, bits, h);
		rgb[0] = (unsigned char)(key & 255);
		rgb[1] = (unsigned char)(key >> 8 & 255);
		rgb[2] = (unsigned char)(key >> 16 & 255);
		if (!add(rgb, (unsigned)(key >> 24 & 255)))
			return 0;
	}
	return 1;
}

/* a pixel's bytes, and whether they are run-length coded; the coding's
   packet: pixels left of it, whether they are one repeated, and that one */
static std::size_t bytes;
static int coded;
static unsigned long left;
static int repeated;
static unsigned char again_px[4];

/* the next pixel into p */
static int
tga_pixel(unsigned char *p)
{
	std::size_t i;

	if (!coded)
		return take(p, bytes);
	if (left == 0) {
		int c = next();

		if (c == EOF)
			return 0;
		left = ((unsigned long)c & 0x7F) + 1;
		repeated = (c & 0x80) != 0;
		if (repeated && !take(again_px, bytes))
			return 0;
	}
	left--;
	if (!repeated)
		return take(p, bytes);
	for (i = 0; i < bytes; i++)
		p[i] = again_px[i];
	return 1;
}

/* the pixels' distinct colours, rows read into place: a row that runs
   right to left is turned, and one stored bottom row first is ordered at
   the end */
static int
tga_pixels(const unsigned char *h)
{
	unsigned long width = le(h + 12, 2);
	unsigned long height = le(h + 14, 2);
	unsigned bits = h[16];
	int bottom = (h[17] & 0x20) == 0;
	int leftward = (h[17] & 0x10) != 0;
	unsigned char *row;
	unsigned long r;
	int ok = 1;

	bytes = (bits + 7U) / 8;
	coded = (h[2] & 8) != 0;
	left = 0;
	row = image_row(width * (unsigned long)bytes);
	if (row == NULL)
		return no_row(width);
	colours_begin(bottom ? Rows_upward : Rows_in_order);
	for (r = 0; ok && r < height && !colours_full(); r++) {
		struct place at;
		unsigned long x;

		for (x = 0; ok && x < width; x++)
			if (!tga_pixel(row +
			               (leftward ? width - 1 - x : x) * bytes))
				ok = fail("a truncated TGA");
		at.y = bottom ? height - 1 - r : r;
		for (at.x = 0; ok && at.x < width; at.x++) {
			const unsigned char *p = row + at.x * bytes;
			unsigned long key = 0;

			/* -q: a colour-mapped image's pixels, looked up */
			if (kind(h) == 1)
				ok = index_colour(le(p, (int)bytes), &key);
			else
				key = tga_colour(p, bits, h);
			ok = ok && colour_at(key, &at);
		}
	}
	std::free(row);
	if (!ok)
		return 0;
	return colours_end();
}

int
read_tga()
{
	unsigned char h[18];

	if (!take(h, 18))
		return fail("a truncated TGA");
	if (!tga_header(h))
		return fail("not a TGA image: its header is damaged");
	if (!pass(h[0]))
		return fail("a truncated TGA");
	if (kind(h) == 1 && !tga_map(h))
		return 0;
	/* -q: a colour-mapped image's pixels too */
	if (kind(h) == 1 && !index_pixels())
		return 1;
	if (kind(h) != 1 && h[1] == 1 && !pass(tga_before(h) - 18 - h[0]))
		return fail("a truncated TGA");
	return tga_pixels(h);
}
