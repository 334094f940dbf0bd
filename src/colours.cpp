/* SPDX-License-Identifier: MIT */
/*
 * An image's distinct colours in the order they first appear, rows top
 * to bottom and each row left to right: the palette of every image that
 * has no palette of its own (PNG, BMP, PCX and TGA in true colour or
 * grey).  A reader gives each pixel's colour with its place; where the
 * rows come in another order (an interlaced PNG's passes, a BMP or TGA
 * stored bottom row first) each colour's first place is kept, and the
 * colours are put in order at the end.  At most 256 of them; with -n N,
 * the first N, which rows read bottom first find with N held at a time.
 */
#include <cstdio>
#include <cstdlib>

#include "palconv.h"

/* the distinct colours: R, G, B and A as one key, looked up by a hash;
   slot holds 1 + the colour's index, Gone where a colour was dropped, or
   0 */
enum { Hashes = 1024, Gone = 0xFFFF };
static unsigned long keys[Hashes];
static unsigned short slot[Hashes];
static unsigned gone;                              /* slots that are Gone */
static unsigned long first_y[Most], first_x[Most]; /* where each was met */
static unsigned long last_key, last_y;
static int have_last;  /* whether last_key is a pixel's */
static int full;       /* -n N: N colours found, enough */
static int order;      /* how the rows come: Rows_in_order, and so on */
static unsigned worst; /* -n N, bottom row first: the colour met last */
static int worst_known;

void
colours_begin(int rows)
{
	unsigned i;

	for (i = 0; i < Hashes; i++)
		slot[i] = 0;
	gone = 0;
	have_last = 0;
	full = 0;
	worst_known = 0;
	order = rows;
}

unsigned long
colour_key(unsigned r, unsigned g, unsigned b, unsigned a)
{
	return (unsigned long)r | (unsigned long)g << 8 |
	       (unsigned long)b << 16 | (unsigned long)a << 24;
}

int
colours_full()
{
	return full;
}

/* key's slot, or the empty one where it would go */
static unsigned
lookup(unsigned long key)
{
	unsigned h = (unsigned)((key * 2654435761UL) >> 16 & (Hashes - 1));

	while (slot[h] != 0 && (slot[h] == Gone || keys[h] != key))
		h = (h + 1) & (Hashes - 1);
	return h;
}

/* colour i's key */
static unsigned long
key_of(unsigned i)
{
	return colour_key(pal.rgba[i][0], pal.rgba[i][1], pal.rgba[i][2],
	                  pal.rgba[i][3]);
}

/* colour i, whose place comes after every other's, dropped for key,
   met at the place at: its slot Gone, and the table made again when too
   many are */
static void
replace(unsigned i, unsigned long key, const struct place *at)
{
	unsigned h = lookup(key_of(i));

	slot[h] = Gone;
	if (++gone > Most) {
		unsigned j;

		for (h = 0; h < Hashes; h++)
			slot[h] = 0;
		for (j = 0; j < pal.n; j++)
			if (j != i) {
				h = lookup(key_of(j));
				keys[h] = key_of(j);
				slot[h] = (unsigned short)(j + 1);
			}
		gone = 0;
	}
	h = lookup(key);
	keys[h] = key;
	slot[h] = (unsigned short)(i + 1);
	first_y[i] = at->y;
	first_x[i] = at->x;
	pal.rgba[i][0] = (unsigned char)(key & 255);
	pal.rgba[i][1] = (unsigned char)(key >> 8 & 255);
	pal.rgba[i][2] = (unsigned char)(key >> 16 & 255);
	pal.rgba[i][3] = (unsigned char)(key >> 24 & 255);
	pal.name[i] = 0;
}

/*
 * -n N, the rows read bottom first, N colours held and key new at the
 * place at: the colour whose first place comes last is dropped for it,
 * unless that is in this row, before it, and so every one held comes
 * before key.  A
 * row is given in full before the row above it, so a place met can only
 * come before those met already in rows below: the N held are the first
 * N of the rows read, and at the top, of the image.
 */
static void
keep_first(unsigned long key, const struct place *at)
{
	if (!worst_known) {
		unsigned i;

		worst = 0;
		for (i = 1; i < pal.n; i++)
			if (first_y[i] > first_y[worst] ||
			    (first_y[i] == first_y[worst] &&
			     first_x[i] > first_x[worst]))
				worst = i;
		worst_known = 1;
	}
	if (first_y[worst] == at->y)
		return;
	replace(worst, key, at);
	worst_known = 0;
}

int
colour_at(unsigned long key, const struct place *at)
{
	unsigned long x = at->x;
	unsigned long y = at->y;
	unsigned h;
	unsigned i;

	/* the colour of the pixel before, in the same row: met already, and
	   not earlier now, since a row is given left to right */
	if (have_last && key == last_key &&
	    (order == Rows_in_order || y == last_y))
		return 1;
	last_key = key;
	last_y = y;
	have_last = 1;
	h = lookup(key);
	if (slot[h] != 0) {
		i = slot[h] - 1U;
		if (order != Rows_in_order &&
		    (y < first_y[i] || (y == first_y[i] && x < first_x[i]))) {
			first_y[i] = y;
			first_x[i] = x;
			worst_known = 0;
		}
		return 1;
	}
	/* -n N: the first N are enough, unless rows to come may tell
	   which are first */
	if (keep != 0 && order == Rows_in_order && pal.n == keep) {
		full = 1;
		have_last = 0;
		return 1;
	}
	if (keep != 0 && order == Rows_upward && pal.n == keep) {
		keep_first(key, at);
		return 1;
	}
	if (pal.n == Most) {
		char what[128];

		std::sprintf(what,
		             "the image has more than 256 colours (a 257th at "
		             "pixel %lu, %lu): palconv takes at most 256",
		             x, y);
		return fail(what);
	}
	i = pal.n++;
	total++;
	keys[h] = key;
	slot[h] = (unsigned short)(i + 1);
	first_y[i] = y;
	first_x[i] = x;
	pal.rgba[i][0] = (unsigned char)(key & 255);
	pal.rgba[i][1] = (unsigned char)(key >> 8 & 255);
	pal.rgba[i][2] = (unsigned char)(key >> 16 & 255);
	pal.rgba[i][3] = (unsigned char)(key >> 24 & 255);
	pal.name[i] = 0;
	return 1;
}

void
colours_end()
{
	unsigned i;
	unsigned j;

	for (i = 1; order != Rows_in_order && i < pal.n; i++)
		for (j = i; j > 0 && (first_y[j] < first_y[j - 1] ||
		                      (first_y[j] == first_y[j - 1] &&
		                       first_x[j] < first_x[j - 1]));
		     j--) {
			unsigned char c[4];
			unsigned long t;
			int k;

			for (k = 0; k < 4; k++) {
				c[k] = pal.rgba[j][k];
				pal.rgba[j][k] = pal.rgba[j - 1][k];
				pal.rgba[j - 1][k] = c[k];
			}
			t = first_y[j];
			first_y[j] = first_y[j - 1];
			first_y[j - 1] = t;
			t = first_x[j];
			first_x[j] = first_x[j - 1];
			first_x[j - 1] = t;
		}
	while (keep != 0 && pal.n > keep)
		pal.n--;
}

/* why image_row() gave NULL: 1 too many bytes, 0 no memory */
static int too_wide;

unsigned char *
image_row(unsigned long bytes)
{
	unsigned char *row;

	/* a size_t of 16 bits holds less, and one object is at most 64 KiB */
	too_wide = bytes == 0 || (unsigned long)(std::size_t)bytes != bytes;
	if (too_wide)
		return NULL;
	row = static_cast<unsigned char *>(std::malloc((std::size_t)bytes));
	return row;
}

int
no_row(unsigned long width)
{
	if (too_wide)
		return failn(
		        "the image is too wide for this build of palconv: ",
		        width, " pixels");
	return failn("no memory for the rows of an image ", width,
	             " pixels wide");
}
