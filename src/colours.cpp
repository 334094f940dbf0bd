/* SPDX-License-Identifier: MIT */
/*
 * An image's distinct colours in the order they first appear, rows top
 * to bottom and each row left to right: the palette of every image that
 * has no palette of its own (PNG, BMP, PCX and TGA in true colour or
 * grey).  A reader gives each pixel's colour with its place; where the
 * rows come in another order (an interlaced PNG's passes, a BMP or TGA
 * stored bottom row first) each colour's first place is kept, and the
 * colours are put in order at the end.  At most 65,535 of them (fewer in
 * the 16-bit DOS build); with -n N, the first N, which rows read bottom
 * first find with N held at a time.
 */
#include <cstdio>
#include <cstdlib>

#include "palconv.h"

/* the distinct colours: R, G, B and A as one key, looked up by a hash of
   hashes slots, a power of two, at least twice the colours and those
   Gone; slot holds 1 + the colour's index, Gone where a colour was
   dropped, or 0.  The tables are allocated, and grown with the colours,
   up to what this build holds; each colour's first place beside them. */
enum { Gone = 0xFFFF, First = 1024, Slots = 4096 };
/* an empty or Gone slot's key: where unsigned long is wider than 32
   bits, no colour's, and a slot found by its key alone holds that colour
   (Keyonly) */
static const unsigned long None = ~0UL;
static const int Keyonly = sizeof(unsigned long) > 4;
static unsigned long *keys;
static unsigned *slot;
static unsigned long hashes;
static unsigned shift; /* 32 less the bits of a slot's number */
static unsigned gone;  /* slots that are Gone */
static unsigned long *first_y, *first_x; /* where each was met */
static unsigned long places;             /* room in them */
static unsigned long last_key, last_y;
static int have_last;  /* whether last_key is a pixel's */
static int full;       /* -n N: N colours found, enough */
static int order;      /* how the rows come: Rows_in_order, and so on */
static unsigned worst; /* -n N, bottom row first: the colour met last */
static int worst_known;
static int beyond; /* -q N: more than N colours met, and no more kept */
int of_pixels;

static void
drop_tables()
{
	std::free(keys);
	std::free(slot);
	std::free(first_y);
	std::free(first_x);
}

/* the most colours an image may have here: what the palette holds, and
   fewer than half the largest table of slots one object holds (a power
   of two); found once */
static unsigned
most()
{
	static unsigned found;

	if (found == 0) {
		unsigned long cap = First;
		unsigned long n = holds();

		while (cap / 2 - 1 < n &&
		       cap <= (std::size_t)-1 / sizeof *keys / 2)
			cap *= 2;
		found = (unsigned)(n < cap / 2 - 1 ? n : cap / 2 - 1);
	}
	return found;
}

/* the hash table made anew at size n, from the colours held; 0 if there
   is no memory for it */
static int rehash(unsigned long n);

void
colours_begin(int rows)
{
	unsigned long i;

	if (keys == NULL) {
		std::atexit(drop_tables);
		if (!rehash(Slots))
			hashes = 0;
	}
	for (i = 0; i < hashes; i++) {
		keys[i] = None;
		slot[i] = 0;
	}
	gone = 0;
	have_last = 0;
	full = 0;
	worst_known = 0;
	beyond = 0;
	of_pixels = 1;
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

/* the slot key is looked for at first, in a table of 2^(32 - s) slots:
   the top bits of its product with 2^32 over the golden ratio, which
   spreads keys that differ in any of their bytes */
static inline unsigned long
first_slot(unsigned long key, unsigned s)
{
	return (key * 2654435761UL & 0xFFFFFFFFUL) >> s;
}

/* key's slot, or the empty one where it would go */
static unsigned long
lookup(unsigned long key)
{
	unsigned long h = first_slot(key, shift);

	while (slot[h] != 0 && (slot[h] == Gone || keys[h] != key))
		h = (h + 1) & (hashes - 1);
	return h;
}

/* colour i's key */
static unsigned long
key_of(unsigned i)
{
	return colour_key(pal.rgba[i][0], pal.rgba[i][1], pal.rgba[i][2],
	                  pal.rgba[i][3]);
}

static int
rehash(unsigned long n)
{
	void *k = std::malloc((std::size_t)n * sizeof *keys);
	void *t = std::malloc((std::size_t)n * sizeof *slot);
	unsigned long h;
	unsigned j;

	if (k == NULL || t == NULL) {
		std::free(k);
		std::free(t);
		return 0;
	}
	std::free(keys);
	std::free(slot);
	keys = static_cast<unsigned long *>(k);
	slot = static_cast<unsigned *>(t);
	hashes = n;
	for (shift = 32; n > 1; n /= 2)
		shift--;
	for (h = 0; h < hashes; h++) {
		keys[h] = None;
		slot[h] = 0;
	}
	for (j = 0; j < pal.n; j++) {
		h = lookup(key_of(j));
		keys[h] = key_of(j);
		slot[h] = j + 1;
	}
	gone = 0;
	return 1;
}

/* room for colour pal.n: its place, a slot, and the palette's room; 0
   after a message if there is none */
static int
room_for_one()
{
	unsigned long n = pal.n;

	if (n >= places) {
		unsigned long more =
		        places == 0 ? (unsigned long)First : 2 * places;
		void *y;
		void *x;

		if (more > most())
			more = most();
		y = std::realloc(first_y, (std::size_t)more * sizeof *first_y);
		if (y != NULL)
			first_y = static_cast<unsigned long *>(y);
		x = y == NULL ? NULL
		              : std::realloc(first_x, (std::size_t)more *
		                                              sizeof *first_x);
		if (x == NULL)
			return failn("no memory for more than ", n,
			             " colours of an image");
		first_x = static_cast<unsigned long *>(x);
		places = more;
	}
	if (2 * (n + 1 + gone) > hashes && !rehash(2 * hashes))
		return failn("no memory for more than ", n,
		             " colours of an image");
	return 1;
}

/* colour i, whose place comes after every other's, dropped for key,
   met at the place at: its slot Gone, and the table made again when too
   many are */
static void
replace(unsigned i, unsigned long key, const struct place *at)
{
	unsigned long h = lookup(key_of(i));

	slot[h] = Gone;
	keys[h] = None;
	first_y[i] = at->y;
	first_x[i] = at->x;
	pal.rgba[i][0] = (unsigned char)(key & 255);
	pal.rgba[i][1] = (unsigned char)(key >> 8 & 255);
	pal.rgba[i][2] = (unsigned char)(key >> 16 & 255);
	pal.rgba[i][3] = (unsigned char)(key >> 24 & 255);
	pal.name[i] = 0;
	/* the table made again, colour i's new key in it, when a quarter of
	   it is Gone; into a table as large, which there was memory for */
	if (++gone > hashes / 4 && rehash(hashes))
		return;
	h = lookup(key);
	keys[h] = key;
	slot[h] = i + 1;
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

/* "-th" after n, as it is said: 1st, 2nd, 3rd, 4th, 11th, 65,536th */
static const char *
ordinal(unsigned long n)
{
	if (n % 100 >= 11 && n % 100 <= 13)
		return "th";
	return n % 10 == 1   ? "st"
	       : n % 10 == 2 ? "nd"
	       : n % 10 == 3 ? "rd"
	                     : "th";
}

int
colour_at(unsigned long key, const struct place *at)
{
	unsigned long x = at->x;
	unsigned long y = at->y;
	unsigned long h;
	unsigned i;
	unsigned char rgb[3];

	/* -q N: every pixel counts, and the distinct colours only until
	   there are more than N */
	if (quantizing && !tally(key))
		return 0;
	if (quantizing && beyond)
		return 1;
	/* the colour of the pixel before, in the same row: met already, and
	   not earlier now, since a row is given left to right */
	if (have_last && key == last_key &&
	    (order == Rows_in_order || y == last_y))
		return 1;
	last_key = key;
	last_y = y;
	have_last = 1;
	if (hashes == 0)
		return fail("no memory for the colours of an image");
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
	if (quantizing && pal.n >= reduce_to) {
		beyond = 1;
		too_distinct();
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
	if (pal.n >= most()) {
		char what[160];
		char *p = what;

		/* -i: only counted, and the rest of the image need not be
		   read */
		if (counting) {
			total++;
			full = 1;
			return 1;
		}
		p += std::sprintf(p, "the image has more than ");
		p = grouped(p, pal.n);
		p += std::sprintf(p, " colours (a ");
		p = grouped(p, pal.n + 1UL);
		p += std::sprintf(
		        p, "%s at pixel %lu, %lu): palconv takes at most ",
		        ordinal(pal.n + 1UL), x, y);
		p = grouped(p, pal.n);
		std::sprintf(p, "; -q N reduces them to N");
		return fail(what);
	}
	if (!room_for_one())
		return 0;
	h = lookup(key);
	i = pal.n;
	rgb[0] = (unsigned char)(key & 255);
	rgb[1] = (unsigned char)(key >> 8 & 255);
	rgb[2] = (unsigned char)(key >> 16 & 255);
	if (!add(rgb, (unsigned)(key >> 24 & 255)))
		return 0;
	keys[h] = key;
	slot[h] = i + 1;
	first_y[i] = y;
	first_x[i] = x;
	return 1;
}

/* the key of a pixel of 8-bit samples at p, B bytes: RGB, opaque, or
   RGBA; with Clear, an RGB one the same as clear made transparent */
template <unsigned B, int Clear>
static inline unsigned long
pixel_key(const unsigned char *p, unsigned long clear)
{
	unsigned long key = (unsigned long)p[0] | (unsigned long)p[1] << 8 |
	                    (unsigned long)p[2] << 16 |
	                    (B == 4 ? (unsigned long)p[3] : 255UL) << 24;

	return Clear && key == clear ? key & 0xFFFFFFUL : key;
}

/* the colours' tables, as met() keeps them in locals: nothing changes
   them there */
struct table {
	const unsigned long *keys;
	const unsigned *slot;
	unsigned long mask;
	unsigned shift;
};

/* whether key is met, in t; found at its first slot by one test, most
   often */
static inline int
seen(unsigned long key, const struct table &t)
{
	unsigned long h = first_slot(key, t.shift);

	if (t.keys[h] == key && (Keyonly || t.slot[h] - 1U < Gone - 1U))
		return 1;
	while (t.slot[h] != 0 && (t.keys[h] != key || t.slot[h] == Gone))
		h = (h + 1) & t.mask;
	return t.slot[h] != 0;
}

/* the key of a pixel as pixel_key() makes it, but its bytes read with
   the next pixel's first, as one word is: not for a row's last pixel */
template <unsigned B, int Clear>
static inline unsigned long
word_key(const unsigned char *p, unsigned long clear)
{
	unsigned long key = pixel_key<4, 0>(p, clear);

	if (over(4, B)) /* three bytes */
		key = (key & 0xFFFFFFUL) | 0xFF000000UL;
	return Clear && key == clear ? key & 0xFFFFFFUL : key;
}

/* of n pixels at p, B bytes each, those met already, up to the first
   that is not: their count.  Rows in order: a colour met stays met, and
   a pixel the same as the one before it is looked up as fast as told
   apart.  Four at a time, the loop's own steps a quarter as many. */
template <unsigned B, int Clear>
static unsigned long
met(unsigned long n, const unsigned char *p, unsigned long clear)
{
	const std::size_t step = B; /* a pixel's bytes */
	struct table t;
	unsigned long i;

	t.keys = keys;
	t.slot = slot;
	t.mask = hashes - 1;
	t.shift = shift;
	for (i = 0; i + 4 < n; i += 4, p += 4 * step) {
		if (!seen(word_key<B, Clear>(p, clear), t))
			return i;
		if (!seen(word_key<B, Clear>(p + step, clear), t))
			return i + 1;
		if (!seen(word_key<B, Clear>(p + 2 * step, clear), t))
			return i + 2;
		if (!seen(word_key<B, Clear>(p + 3 * step, clear), t))
			return i + 3;
	}
	for (; i + 1 < n; i++, p += step)
		if (!seen(word_key<B, Clear>(p, clear), t))
			return i;
	if (i < n && seen(pixel_key<B, Clear>(p, clear), t))
		i++;
	return i;
}

/*
 * A row of n pixels of 8-bit samples at p, the first at the place row and
 * each dx to the right of the one before it, B bytes each: 3 (RGB,
 * opaque; one the same as clear, transparent) or 4 (RGBA).  Whole rows
 * in order are the common case, taken the fast way: a colour met
 * already changes nothing then, so the pixels are looked up by met()
 * without a call each, and only a colour not met yet goes to colour_at(),
 * which keeps the last colour it met for the next (one met in any case).
 * Every pixel goes to it while quantizing, which tallies them all, and
 * where a colour met may yet be met earlier (rows in another order).
 */
template <unsigned B, int Clear>
static int
row_of(const unsigned char *p, unsigned long n, const struct place *row,
       // NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
       unsigned dx, unsigned long clear)
{
	const std::size_t step = B; /* a pixel's bytes */
	struct place at;
	unsigned long i = 0;

	at.y = row->y;
	for (;;) {
		if (!quantizing && order == Rows_in_order && hashes != 0 &&
		    have_last)
			i += met<B, Clear>(n - i, p + step * i, clear);
		if (i == n)
			return 1;
		at.x = row->x + dx * i;
		if (!colour_at(pixel_key<B, Clear>(p + step * i, clear), &at))
			return 0;
		if (full)
			return 1;
		i++;
	}
}

int
colours_rgb(const unsigned char *p, unsigned long n, const struct place *row,
            unsigned dx, unsigned long clear)
{
	return clear != 0 ? row_of<3, 1>(p, n, row, dx, clear)
	                  : row_of<3, 0>(p, n, row, dx, clear);
}

int
colours_rgba(const unsigned char *p, unsigned long n, const struct place *row,
             unsigned dx)
{
	return row_of<4, 0>(p, n, row, dx, 0);
}

/* which of two colours, by their indices at a and b, was met first */
static int
earlier(const void *a, const void *b) // NOLINT: qsort's comparison
{
	unsigned i = *static_cast<const unsigned *>(a);
	unsigned j = *static_cast<const unsigned *>(b);

	if (first_y[i] != first_y[j])
		return first_y[i] < first_y[j] ? -1 : 1;
	if (first_x[i] != first_x[j])
		return first_x[i] < first_x[j] ? -1 : 1;
	return 0;
}

int
colours_end()
{
	unsigned *by = NULL;
	unsigned char(*was)[4] = NULL;
	unsigned i;

	if (order == Rows_in_order || pal.n < 2)
		return 1;
	/* the colours put in the order of their first places; two places
	   are never the same, so the order is the same everywhere */
	by = static_cast<unsigned *>(
	        std::malloc((std::size_t)pal.n * sizeof *by));
	was = static_cast<unsigned char(*)[4]>(
	        std::malloc((std::size_t)pal.n * sizeof *was));
	if (by == NULL || was == NULL) {
		std::free(by);
		std::free(was);
		return fail("no memory to put an image's colours in order");
	}
	for (i = 0; i < pal.n; i++) {
		int k;

		by[i] = i;
		for (k = 0; k < 4; k++)
			was[i][k] = pal.rgba[i][k];
	}
	std::qsort(by, pal.n, sizeof *by, earlier);
	for (i = 0; i < pal.n; i++) {
		int k;

		for (k = 0; k < 4; k++)
			pal.rgba[i][k] = was[by[i]][k];
	}
	std::free(by);
	std::free(was);
	/* -n N, the rows in any order: the first N of all */
	if (keep != 0 && pal.n > keep)
		pal.n = keep;
	return 1;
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
