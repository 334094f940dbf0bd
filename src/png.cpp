/* SPDX-License-Identifier: MIT */
/*
 * PNG: the palette of any image, read; and a swatch image, written.
 *
 * An indexed image's palette is its PLTE chunk, with the alpha of its
 * tRNS.  Any other image's palette is its distinct colours, in the order
 * they first appear, row by row (colours.cpp): its image data is inflated
 * and unfiltered a row at a time, so that only two rows are held whatever the
 * image's size.
 */
#include <cstdio>
#include <cstdlib>

#include "palconv.h"

unsigned scale = 1;

static const unsigned char Png[8] = {0x89, 'P',  'N',  'G',
                                     '\r', '\n', 0x1A, '\n'};

/* --- the CRC-32 of each chunk --------------------------------------------- */

/* a word of bytes at p, the first lowest */
static inline unsigned long
load(const unsigned char *p)
{
	unsigned long w = (unsigned long)p[0] | (unsigned long)p[1] << 8 |
	                  (unsigned long)p[2] << 16 | (unsigned long)p[3] << 24;

	// cppcheck-suppress knownConditionTrueFalse
	if (over(sizeof(unsigned long), 4))
		w |= ((unsigned long)p[4] | (unsigned long)p[5] << 8 |
		      (unsigned long)p[6] << 16 | (unsigned long)p[7] << 24)
		     << 16 << 16;
	return w;
}

/* the table of each byte's CRC, and 7 more, for 8 bytes at once; or 15
   more, 16 bytes at once, where unsigned long is 64 bits: crctable[k][b]
   is byte b's CRC followed by k zero bytes.  A CRC waits on the one
   before it, table by table, and so 16 bytes a step take little more
   time than 8; the 16-bit DOS build, whose static data is 64 KiB in all,
   keeps 8 (8 KiB). */
enum { Slices = sizeof(unsigned long) >= 8 ? 16 : 8 };
static unsigned long crctable[Slices][256];
static unsigned long crc;
/* Two CRCs are summed at once, of Half bytes each, the second from 0,
   and then put together: the first moved on past the second's bytes, as
   if they were zeros, and the second added.  That move is linear, the
   sum of what it makes of each bit of the CRC: past_half[b] for bit b. */
enum { Half = 2048, Both = 2 * Half };
static unsigned long past_half[32];

/* c, a CRC so far, past Slices bytes at p: two words, each looked up a
   byte at a time */
static inline unsigned long
slice(unsigned long c, const unsigned char *p)
{
	unsigned long lo = c ^ load(p);
	unsigned long hi = load(p + Slices / 2);
	const unsigned long(*t)[256] = crctable;

	c = t[Slices - 1][lo & 255] ^ t[Slices - 2][lo >> 8 & 255] ^
	    t[Slices - 3][lo >> 16 & 255] ^ t[Slices - 4][lo >> 24 & 255] ^
	    t[Slices / 2 - 1][hi & 255] ^ t[Slices / 2 - 2][hi >> 8 & 255] ^
	    t[Slices / 2 - 3][hi >> 16 & 255] ^
	    t[Slices / 2 - 4][hi >> 24 & 255];
	// cppcheck-suppress knownConditionTrueFalse
	if (over(Slices, 8)) {
		/* the words' upper halves; rows named within the table of 8
		   too, where this is not run */
		lo = lo >> 16 >> 16;
		hi = hi >> 16 >> 16;
		c ^= t[(Slices - 5) % Slices][lo & 255] ^
		     t[(Slices - 6) % Slices][lo >> 8 & 255] ^
		     t[(Slices - 7) % Slices][lo >> 16 & 255] ^
		     t[(Slices - 8) % Slices][lo >> 24 & 255] ^ t[3][hi & 255] ^
		     t[2][hi >> 8 & 255] ^ t[1][hi >> 16 & 255] ^
		     t[0][hi >> 24 & 255];
	}
	return c;
}

static void
crcadd(const unsigned char *p, std::size_t n)
{
	if (crctable[0][1] == 0) {
		static const unsigned char Zeros[Slices] = {0};
		unsigned k;
		int b;

		for (k = 0; k < 256; k++) {
			unsigned long c = k;

			for (b = 0; b < 8; b++)
				c = (c >> 1) ^ (0xEDB88320UL & (0UL - (c & 1)));
			crctable[0][k] = c;
		}
		for (k = 0; k < 256; k++)
			for (b = 1; b < Slices; b++)
				crctable[b][k] =
				        crctable[0][crctable[b - 1][k] & 255] ^
				        (crctable[b - 1][k] >> 8);
		for (b = 0; b < 32; b++) {
			unsigned long c = 1UL << b;

			for (k = 0; k < Half; k += Slices)
				c = slice(c, Zeros);
			past_half[b] = c;
		}
	}
	for (; n >= Both; n -= Both, p += Both) {
		unsigned long c1 = crc;
		unsigned long c2 = 0;
		unsigned k;
		int b;

		for (k = 0; k < Half; k += Slices) {
			c1 = slice(c1, p + k);
			c2 = slice(c2, p + Half + k);
		}
		for (b = 0; b < 32; b++)
			c2 ^= past_half[b] & (0UL - (c1 >> b & 1));
		crc = c2;
	}
	for (; n >= Slices; n -= Slices, p += Slices)
		crc = slice(crc, p);
	for (; n > 0; n--, p++)
		crc = crctable[0][(crc ^ *p) & 255] ^ (crc >> 8);
}

int
looks_png(const unsigned char *h, std::size_t n)
{
	std::size_t i;

	for (i = 0; i < sizeof Png; i++)
		if (i >= n || h[i] != Png[i])
			return 0;
	return 1;
}

/* --- reading -------------------------------------------------------------- */

static unsigned char type[4];   /* the chunk's type */
static unsigned long size;      /* and length */
static unsigned long idat_left; /* bytes left of the image data chunk */

/* the next chunk's length and type; 0 if the file ends */
static int
chunk_head()
{
	unsigned char b[8];

	if (!take(b, 8))
		return fail("truncated: no IEND chunk");
	size = be(b, 4);
	if (size > 0x7FFFFFFFUL)
		return fail("a chunk longer than PNG allows");
	type[0] = b[4];
	type[1] = b[5];
	type[2] = b[6];
	type[3] = b[7];
	crc = 0xFFFFFFFFUL;
	crcadd(type, 4);
	return 1;
}

/* the chunk's end: its CRC, which must match */
static int
chunk_end()
{
	unsigned char b[4];

	if (!take(b, 4))
		return fail("truncated");
	if (be(b, 4) != (crc ^ 0xFFFFFFFFUL))
		return fail("a damaged chunk: its CRC does not match");
	return 1;
}

static int
is(const char *t)
{
	int i;

	for (i = 0; i < 4; i++)
		if (type[i] != (unsigned char)t[i])
			return 0;
	return 1;
}

/* the chunk's data, at most room bytes of it, into p */
static int
data(unsigned char *p, std::size_t room)
{
	if (size > room)
		return fail("a chunk longer than its kind allows");
	if (!take(p, (std::size_t)size))
		return fail("truncated");
	crcadd(p, (std::size_t)size);
	return 1;
}

/* the chunk's data, passed over */
static int
over()
{
	unsigned char b[512];
	unsigned long n = size;

	while (n > 0) {
		std::size_t part = n < sizeof b ? (std::size_t)n : sizeof b;

		if (!take(b, part))
			return fail("truncated");
		crcadd(b, part);
		n -= (unsigned long)part;
	}
	return 1;
}

/*
 * The next block of the image data, up to Idatblock bytes of an IDAT
 * chunk, across its IDAT chunks, each checked at its end: its length, and
 * where it is in *p; 0 when another chunk follows them.  A fault in the
 * chunks is said here, and ends the stream too; a file cut in a chunk
 * gives its last bytes first.
 */
enum { Idatblock = 8192 };
static unsigned char idat_block[Idatblock];
static int idat_failed;
static int idat_ended; /* whether another chunk follows them */
static int idat_cut;   /* whether the file ended in the chunk */

static std::size_t
idat(const unsigned char **p)
{
	std::size_t n;

	if (idat_cut) {
		idat_failed = 1;
		fail("truncated");
		return 0;
	}
	while (idat_left == 0) {
		if (idat_failed || idat_ended)
			return 0;
		if (!chunk_end() || !chunk_head()) {
			idat_failed = 1;
			return 0;
		}
		if (!is("IDAT")) {
			idat_ended = 1;
			return 0;
		}
		idat_left = size;
	}
	n = idat_left < Idatblock ? (std::size_t)idat_left
	                          : (std::size_t)Idatblock;
	{
		unsigned long was = consumed();

		if (!take(idat_block, n)) {
			n = (std::size_t)(consumed() - was);
			idat_cut = 1;
			if (n == 0)
				return idat(p);
		}
	}
	crcadd(idat_block, n);
	idat_left -= (unsigned long)n;
	*p = idat_block;
	return n;
}

/* the image */
static unsigned long width, height;
static unsigned depth, colour, interlaced;
static unsigned samples;       /* a pixel's samples: 1 to 4 */
static unsigned char clear[6]; /* tRNS's transparent colour, 16 bits each */
static int has_clear;

static int full; /* -n N: N colours found, enough */

/* the row being read: its pixel i stands at row_x0 + row_dx * i, row_y
   in the image; a pixel's bytes (1 below 8 bits), the row's bytes with
   its filter's, the row, and the one above it (zeros for a pass's first) */
static unsigned long row_x0, row_y;
static unsigned row_dx;
static std::size_t bpp;
static std::size_t row_len;
static unsigned char *cur;
static unsigned char *prev;

/* sample s of a row at p, 16 bits or fewer: its value */
static unsigned
sample(const unsigned char *p, unsigned long s)
{
	if (depth == 16)
		return (unsigned)(p[2 * s] << 8 | p[2 * s + 1]);
	if (depth == 8)
		return p[s];
	return (unsigned)(p[s * depth / 8] >> (8 - depth - s * depth % 8) &
	                  ((1U << depth) - 1));
}

/* a sample made 8 bits */
static unsigned
eight(unsigned v)
{
	if (depth == 16)
		return (unsigned)(((unsigned long)v * 255 + 32767) / 65535);
	if (depth == 8)
		return v;
	return v * 255 / ((1U << depth) - 1);
}

/* the colours of the row, n pixels */
static int
colours(unsigned long n)
{
	const unsigned char *p = cur + 1;
	/* tRNS's one transparent colour, in the samples' own depth */
	unsigned long clear_key = (unsigned long)clear[1] |
	                          (unsigned long)clear[3] << 8 |
	                          (unsigned long)clear[5] << 16 | 0xFF000000UL;
	struct place at;
	unsigned long i;

	if (depth == 8 && samples >= 3) {
		/* the common case, a row at a time */
		at.x = row_x0;
		at.y = row_y;
		if (samples == 3 ? !colours_rgb(p, n, &at, row_dx,
		                                has_clear ? clear_key : 0)
		                 : !colours_rgba(p, n, &at, row_dx))
			return 0;
		full = colours_full();
		return 1;
	}
	for (i = 0; i < n && !full; i++) {
		unsigned long key;

		if (colour == 3) {
			/* -q: an indexed image's pixels */
			if (!index_colour(sample(p, i), &key))
				return 0;
		} else {
			int transparent = has_clear;
			unsigned v[4] = {0, 0, 0, 0};
			unsigned k;

			for (k = 0; k < samples; k++)
				v[k] = sample(p, samples * i + k);
			for (k = 0; has_clear && k < samples; k++)
				if (v[k] != be(clear + 2 * (std::size_t)k, 2))
					transparent = 0;
			if (samples < 3) {
				/* grey, and its alpha */
				v[3] = samples == 2 ? eight(v[1]) : 255;
				v[0] = v[1] = v[2] = eight(v[0]);
			} else {
				v[3] = samples == 4 ? eight(v[3]) : 255;
				for (k = 0; k < 3; k++)
					v[k] = eight(v[k]);
			}
			if (transparent)
				v[3] = 0;
			key = v[0] | (unsigned long)v[1] << 8 |
			      (unsigned long)v[2] << 16 |
			      (unsigned long)v[3] << 24;
		}
		at.x = row_x0 + row_dx * i;
		at.y = row_y;
		if (!colour_at(key, &at))
			return 0;
		full = colours_full();
	}
	return 1;
}

/* Up: the row above added, byte by byte, a loop that g++ and clang++
   make 16 or 32 bytes a step, as a word of bytes at a time was not */
static void
up(unsigned char *c, const unsigned char *u, std::size_t n)
{
	std::size_t i;

	for (i = 0; i < n; i++)
		c[i] = (unsigned char)(c[i] + u[i]);
}

/* one byte of a row, c, unfiltered: a, its left neighbour, ul, the one
   above that, and up, the one above it, each then moved on a byte */
static inline void
sub_byte(unsigned char *c, unsigned &a)
{
	/* only a's low 8 bits count: a step fewer a byte, unmasked */
	a += *c;
	*c = (unsigned char)(a & 255);
}

static inline void
average_byte(unsigned char *c, unsigned &a, unsigned up)
{
	a = (*c + (a + up) / 2) & 255;
	*c = (unsigned char)a;
}

/* Paeth's predictor: of left, up and up-left, the nearest to left + up -
   up-left, chosen by conditional moves, not branches, which a picture's
   noise would mislead */
static inline void
paeth_byte(unsigned char *c, unsigned &a, unsigned &ul, unsigned up)
{
	int pa = (int)up - (int)ul; /* |p - left| */
	int pb = (int)a - (int)ul;  /* |p - up| */
	int pc = pa + pb;
	unsigned near_up;

	pa = pa < 0 ? -pa : pa;
	pb = pb < 0 ? -pb : pb;
	pc = pc < 0 ? -pc : pc;
	near_up = pb <= pc ? up : ul;
	a = (*c + (((pa <= pb) & (pa <= pc)) != 0 ? a : near_up)) & 255;
	*c = (unsigned char)a;
	ul = up;
}

/* Sub, Average and Paeth of a row of n bytes, pixels of B bytes: each
   byte's neighbours kept as locals, a pixel at a time */
template <unsigned B>
static void
by_pixel(unsigned filter, unsigned char *c, const unsigned char *u,
         std::size_t n)
{
	unsigned a0 = 0; /* left */
	unsigned a1 = 0;
	unsigned a2 = 0;
	unsigned a3 = 0;
	unsigned a4 = 0;
	unsigned a5 = 0;
	unsigned a6 = 0;
	unsigned a7 = 0;
	unsigned l0 = 0; /* above the left */
	unsigned l1 = 0;
	unsigned l2 = 0;
	unsigned l3 = 0;
	unsigned l4 = 0;
	unsigned l5 = 0;
	unsigned l6 = 0;
	unsigned l7 = 0;
	std::size_t i;

	if (filter == 1) {
		for (i = 0; i + B <= n; i += B) {
			sub_byte(c + i, a0);
			if (over(B, 1))
				sub_byte(c + i + 1, a1);
			if (over(B, 2))
				sub_byte(c + i + 2, a2);
			if (over(B, 3))
				sub_byte(c + i + 3, a3);
			if (over(B, 4)) {
				sub_byte(c + i + 4, a4);
				sub_byte(c + i + 5, a5);
			}
			if (over(B, 6)) {
				sub_byte(c + i + 6, a6);
				sub_byte(c + i + 7, a7);
			}
		}
	} else if (filter == 3) {
		for (i = 0; i + B <= n; i += B) {
			average_byte(c + i, a0, u[i]);
			if (over(B, 1))
				average_byte(c + i + 1, a1, u[i + 1]);
			if (over(B, 2))
				average_byte(c + i + 2, a2, u[i + 2]);
			if (over(B, 3))
				average_byte(c + i + 3, a3, u[i + 3]);
			if (over(B, 4)) {
				average_byte(c + i + 4, a4, u[i + 4]);
				average_byte(c + i + 5, a5, u[i + 5]);
			}
			if (over(B, 6)) {
				average_byte(c + i + 6, a6, u[i + 6]);
				average_byte(c + i + 7, a7, u[i + 7]);
			}
		}
	} else {
		for (i = 0; i + B <= n; i += B) {
			paeth_byte(c + i, a0, l0, u[i]);
			if (over(B, 1))
				paeth_byte(c + i + 1, a1, l1, u[i + 1]);
			if (over(B, 2))
				paeth_byte(c + i + 2, a2, l2, u[i + 2]);
			if (over(B, 3))
				paeth_byte(c + i + 3, a3, l3, u[i + 3]);
			if (over(B, 4)) {
				paeth_byte(c + i + 4, a4, l4, u[i + 4]);
				paeth_byte(c + i + 5, a5, l5, u[i + 5]);
			}
			if (over(B, 6)) {
				paeth_byte(c + i + 6, a6, l6, u[i + 6]);
				paeth_byte(c + i + 7, a7, l7, u[i + 7]);
			}
		}
	}
}

/* the row unfiltered, by the filter its first byte names */
static int
unfilter()
{
	unsigned char *c = cur + 1;
	const unsigned char *u = prev + 1;
	std::size_t n = row_len - 1;

	if (cur[0] > 4)
		return fail("the image data is damaged: an unknown filter");
	if (cur[0] == 2) {
		up(c, u, n);
		return 1;
	}
	if (cur[0] == 0)
		return 1;
	/* a row holds whole pixels of bpp bytes, or bytes of pixels of
	   fewer than 8 bits, bpp 1 */
	switch (bpp) {
	case 1:
		by_pixel<1>(cur[0], c, u, n);
		break;
	case 2:
		by_pixel<2>(cur[0], c, u, n);
		break;
	case 3:
		by_pixel<3>(cur[0], c, u, n);
		break;
	case 4:
		by_pixel<4>(cur[0], c, u, n);
		break;
	case 6:
		by_pixel<6>(cur[0], c, u, n);
		break;
	default:
		by_pixel<8>(cur[0], c, u, n);
		break;
	}
	return 1;
}

/* whether the row's pixels are the row above's, a word at a time */
static int
same_row()
{
	const unsigned char *c = cur + 1;
	const unsigned char *u = prev + 1;
	std::size_t n = row_len - 1;
	std::size_t i = 0;

	for (; i + sizeof(unsigned long) <= n; i += sizeof(unsigned long))
		if (load(c + i) != load(u + i))
			return 0;
	for (; i < n; i++)
		if (c[i] != u[i])
			return 0;
	return 1;
}

/* the bytes of a row of w pixels, with its filter byte; 0 if they are
   more than one block of malloc holds */
static unsigned long
rowbytes(unsigned long w)
{
	unsigned long bitsper = (unsigned long)samples * depth;
	unsigned long n;

	if (w / 8 > 0xFFFFFFFFUL / 64 - 1)
		return 0;
	n = w / 8 * bitsper + (w % 8 * bitsper + 7) / 8 + 1;
	/* a block's size is a size_t, and the block needs room beside it in
	   its segment: of 16 bits, 65,504 bytes at most (the DOS build's) */
	return n <= (unsigned long)((std::size_t)-1 - 31) ? n : 0;
}

/* the image's distinct colours, from its image data: every pass of it
   (seven, interlaced), every row of each */
static int
pixels()
{
	static const unsigned char X0[7] = {0, 4, 0, 2, 0, 1, 0};
	static const unsigned char Y0[7] = {0, 0, 4, 0, 2, 0, 1};
	static const unsigned char Dx[7] = {8, 8, 4, 4, 2, 2, 1};
	static const unsigned char Dy[7] = {8, 8, 8, 4, 4, 2, 2};
	unsigned long most = rowbytes(width);
	const unsigned char *rest;
	unsigned p;
	int ok = 1;

	if (most == 0)
		return failn(
		        "the image is too wide for this build of palconv: ",
		        width, " pixels");
	cur = static_cast<unsigned char *>(std::malloc((std::size_t)most));
	prev = static_cast<unsigned char *>(std::malloc((std::size_t)most));
	if (cur == NULL || prev == NULL) {
		std::free(cur);
		std::free(prev);
		return failn("no memory for the rows of an image ", width,
		             " pixels wide");
	}
	bpp = (samples * depth + 7) / 8;
	idat_failed = idat_ended = idat_cut = 0;
	inflate_begin(idat);
	for (p = interlaced ? 0 : 6; ok && !full && p < 7; p++) {
		unsigned dy = interlaced ? Dy[p] : 1;
		unsigned long w;
		std::size_t i;

		row_x0 = interlaced ? X0[p] : 0;
		row_dx = interlaced ? Dx[p] : 1;
		row_y = interlaced ? Y0[p] : 0;
		w = width > row_x0 ? (width - row_x0 + row_dx - 1) / row_dx : 0;
		if (w == 0 || height <= row_y)
			continue;
		row_len = (std::size_t)rowbytes(w);
		for (i = 0; i < row_len; i++)
			prev[i] = 0;
		for (; ok && !full && row_y < height; row_y += dy) {
			unsigned char *t;
			int above = row_y != (interlaced ? Y0[p] : 0);

			/* a row the same as the one above it in its pass holds
			   no colour that one did not, met no earlier; but -q
			   counts every pixel */
			ok = inflate(cur, row_len) && unfilter() &&
			     ((above && !quantizing && same_row()) ||
			      colours(w));
			t = prev;
			prev = cur;
			cur = t;
		}
	}
	std::free(cur);
	std::free(prev);
	ok = ok && (full || inflate_end());
	/* the rest of the image data, and its chunk's CRC */
	while (ok && !full && idat(&rest) != 0)
		;
	return ok && !idat_failed;
}

/* IHDR's fields, which must be those PNG allows */
static int
header(const unsigned char *b)
{
	static const unsigned char Samples[7] = {1, 0, 3, 1, 2, 0, 4};

	width = be(b, 4);
	height = be(b + 4, 4);
	depth = b[8];
	colour = b[9];
	interlaced = b[12];
	if (width == 0 || height == 0 || width > 0x7FFFFFFFUL ||
	    height > 0x7FFFFFFFUL || colour > 6 || Samples[colour] == 0 ||
	    b[10] != 0 || b[11] != 0 || interlaced > 1 ||
	    (depth != 1 && depth != 2 && depth != 4 && depth != 8 &&
	     depth != 16) ||
	    (colour == 3 && depth == 16) ||
	    (colour != 0 && colour != 3 && depth < 8))
		return fail("not a PNG image: its IHDR chunk is damaged");
	/* as libpng's readers limit it: no real image is wider, and one that
	   says it is would have its rows take gigabytes */
	if (width > 1000000UL)
		return fail("the image is wider than palconv reads: 1,000,000 "
		            "pixels at most");
	samples = Samples[colour];
	return 1;
}

/*
 * The signature, then chunks: length, type, data, CRC.  IHDR comes first;
 * an indexed image's PLTE and tRNS come before its image data, IDAT,
 * after which nothing is read.  Any other image's IDAT chunks are read
 * to their end.
 */
int
read_png()
{
	unsigned char b[768];
	int first = 1;
	unsigned i;

	if (!take(b, 8))
		return fail("truncated");
	if (!looks_png(b, 8))
		return fail("not a PNG image: no PNG signature");
	has_clear = 0;
	full = 0;
	for (;; first = 0) {
		if (!chunk_head())
			return 0;
		if (first != is("IHDR") || (first && size != 13))
			return fail("not a PNG image: IHDR must come first");
		if (is("IHDR")) {
			if (!data(b, 13) || !chunk_end() || !header(b))
				return 0;
		} else if (is("PLTE") && colour == 3) {
			if (size == 0 || size % 3 != 0 || size > 768)
				return fail("a palette (PLTE) of 1 to 256 "
				            "colours must be a multiple of 3 "
				            "bytes");
			if (!data(b, 768) || !chunk_end())
				return 0;
			for (i = 0; i < (unsigned)size; i += 3)
				if (!add(b + i, 255))
					return 0;
		} else if (is("tRNS") && colour != 4 && colour != 6) {
			if (!data(b, colour == 3   ? 256
			             : colour == 2 ? 6
			                           : 2) ||
			    !chunk_end())
				return 0;
			if (colour == 3 && size > total)
				return fail("more alpha values (tRNS) than "
				            "colours");
			for (i = 0;
			     colour == 3 && i < (unsigned)size && i < pal.n;
			     i++)
				pal.rgba[i][3] = b[i];
			for (i = 0; colour != 3 && i < 6; i++)
				clear[i] = i < size ? b[i] : 0;
			has_clear = colour == 0   ? size == 2
			            : colour == 2 ? size == 6
			                          : 0;
		} else if (is("IDAT")) {
			if (colour == 3 && pal.n == 0)
				return fail("no palette before the image data: "
				            "an indexed image needs one");
			if (colour == 3 && !index_pixels())
				return 1;
			idat_left = size;
			colours_begin(interlaced ? Rows_any : Rows_in_order);
			if (!pixels())
				return 0;
			return colours_end();
		} else if (is("IEND")) {
			return fail("no image data");
		} else if ((type[0] & 0x20) == 0 && !is("PLTE")) {
			return fail("an unknown chunk that the image needs");
		} else if (!over() || !chunk_end()) {
			return 0;
		}
	}
}

/* --- writing -------------------------------------------------------------- */

/* a chunk's length and type, its CRC begun */
static void
chunk_start(std::FILE *out, const char *t, unsigned long n)
{
	put32be(out, n);
	std::fwrite(t, 4, 1, out);
	crc = 0xFFFFFFFFUL;
	crcadd(reinterpret_cast<const unsigned char *>(t), 4);
}

/* n bytes of a chunk's data */
static void
chunk_data(std::FILE *out, const unsigned char *p, std::size_t n)
{
	std::fwrite(p, n, 1, out);
	crcadd(p, n);
}

static void
chunk_close(std::FILE *out)
{
	put32be(out, crc ^ 0xFFFFFFFFUL);
}

/* the swatch's width and height: 16 cells to a row, S by S pixels each */
static unsigned long
swatch_width()
{
	return (pal.n < 16 ? pal.n : 16UL) * scale;
}

static unsigned long
swatch_height()
{
	return (pal.n + 15UL) / 16 * scale;
}

/* a pixel's bytes: 1, an index, for Most colours or fewer; else 3 (RGB)
   or 4 (RGBA, where some colour is not opaque) */
static unsigned pixel;

/* the swatch's row y, with its filter byte 0, into row */
static unsigned char row[1 + 16 * 64 * 4];

static void
swatch_row(unsigned long y)
{
	unsigned long w = swatch_width();
	unsigned long x;
	unsigned char *p = row + 1;

	row[0] = 0;
	for (x = 0; x < w; x++) {
		unsigned long k = y / scale * 16 + x / scale;
		unsigned e = (unsigned)(k < pal.n ? k : pal.n - 1);

		if (pixel == 1) {
			*p++ = (unsigned char)e;
		} else {
			unsigned b;

			for (b = 0; b < pixel; b++)
				*p++ = pal.rgba[e][b];
		}
	}
}

/* the compressed image data: each byte counted, and written to idat_out
   unless that is NULL */
static std::FILE *idat_out;
static unsigned long idat_bytes;

static void
idat_byte(unsigned char c)
{
	idat_bytes++;
	if (idat_out != NULL)
		chunk_data(idat_out, &c, 1);
}

/* the swatch's image data, deflated: each cell's first row a run of its
   entry, and each of the S - 1 rows below it a copy of the row above */
static void
swatch_deflated()
{
	unsigned long w = swatch_width();
	unsigned long h = swatch_height();
	unsigned long y;

	deflate_begin(idat_byte);
	for (y = 0; y < h; y++) {
		unsigned long x;

		if (y % scale != 0) {
			deflate_again(w * pixel + 1);
			continue;
		}
		swatch_row(y);
		deflate_literal(0);
		for (x = 0; x < w; x += scale) {
			const unsigned char *c = row + 1 + x * pixel;
			unsigned j;

			for (j = 0; j < pixel; j++)
				deflate_literal(c[j]);
			if (pixel > 1) {
				/* the pixel twice, four times, and so on */
				unsigned long have = 1;

				while (have < scale) {
					unsigned long m = scale - have < have
					                          ? scale - have
					                          : have;

					deflate_again(m * pixel);
					have += m;
				}
			} else if (scale - 1 >= 3) {
				deflate_repeat(scale - 1);
			} else {
				for (j = 1; j < scale; j++)
					deflate_literal(c[0]);
			}
		}
	}
	deflate_end();
}

/* the stored zlib blocks of raw bytes of image data: a block's header
   before each 65,535 of them */
static unsigned long stored_left; /* the bytes still to come */
static unsigned long block_left;  /* those of the block begun */

static void
stored(std::FILE *out, const unsigned char *p, std::size_t n)
{
	while (n > 0) {
		std::size_t part;

		if (block_left == 0) {
			unsigned char hd[5];

			block_left = stored_left > 65535 ? 65535 : stored_left;
			hd[0] = (unsigned char)(stored_left == block_left);
			hd[1] = (unsigned char)(block_left & 255);
			hd[2] = (unsigned char)(block_left >> 8);
			hd[3] = (unsigned char)(~block_left & 255);
			hd[4] = (unsigned char)(~block_left >> 8 & 255);
			chunk_data(out, hd, 5);
		}
		part = block_left < n ? (std::size_t)block_left : n;
		chunk_data(out, p, part);
		p += part;
		n -= part;
		block_left -= (unsigned long)part;
		stored_left -= (unsigned long)part;
	}
}

/*
 * A swatch: pixel k, row by row in 16 columns (one row of N, for N under
 * 16), is entry k, each cell S by S pixels, and a cell past the last
 * entry repeats it, so that no pixel indexes past PLTE.  8 bits a pixel
 * in indexed colour, with tRNS where a colour is not opaque; a palette of
 * more than 256 colours, which PLTE cannot hold, is drawn in RGB, or RGBA
 * where a colour is not opaque.  Its image data is stored (uncompressed)
 * zlib blocks for cells of a pixel, so that every byte of the palette
 * stands in the file as it is; larger cells, whose stored image would be
 * up to a megabyte, are deflated, each cell a run and each row a copy of
 * the one above.
 */
void
write_png(std::FILE *out)
{
	unsigned long w = swatch_width();
	unsigned long h = swatch_height();
	unsigned long rowlen;
	unsigned long raw;
	unsigned long a = 1;
	unsigned long b = 0;
	unsigned long y;
	unsigned char hd[13];
	unsigned clear_to = 0;
	unsigned i;

	for (i = 0; i < pal.n; i++)
		if (pal.rgba[i][3] != 255)
			clear_to = i + 1;
	pixel = pal.n <= Most ? 1 : clear_to > 0 ? 4 : 3;
	rowlen = w * pixel + 1;
	raw = h * rowlen;
	std::fwrite(Png, sizeof Png, 1, out);
	chunk_start(out, "IHDR", 13);
	for (i = 0; i < 4; i++) {
		hd[i] = (unsigned char)(w >> (24 - 8 * i) & 255);
		hd[4 + i] = (unsigned char)(h >> (24 - 8 * i) & 255);
	}
	hd[8] = 8;
	hd[9] = pixel == 1 ? 3 : pixel == 3 ? 2 : 6;
	hd[10] = hd[11] = hd[12] = 0;
	chunk_data(out, hd, 13);
	chunk_close(out);
	if (pixel == 1) {
		chunk_start(out, "PLTE", 3 * (unsigned long)pal.n);
		for (i = 0; i < pal.n; i++)
			chunk_data(out, pal.rgba[i], 3);
		chunk_close(out);
	}
	if (pixel == 1 && clear_to > 0) {
		chunk_start(out, "tRNS", clear_to);
		for (i = 0; i < clear_to; i++)
			chunk_data(out, &pal.rgba[i][3], 1);
		chunk_close(out);
	}
	for (y = 0; y < h; y++) {
		unsigned long x;

		swatch_row(y);
		for (x = 0; x < rowlen; x++) {
			a = (a + row[x]) % 65521;
			b = (b + a) % 65521;
		}
	}
	if (scale > 1) {
		/* counted, then written */
		idat_out = NULL;
		idat_bytes = 0;
		swatch_deflated();
		chunk_start(out, "IDAT", 2 + idat_bytes + 4);
	} else {
		chunk_start(out, "IDAT",
		            2 + 5 * ((raw + 65534) / 65535) + raw + 4);
	}
	hd[0] = 0x78; /* deflate, a 32 KiB window */
	hd[1] = 0x01;
	chunk_data(out, hd, 2);
	if (scale > 1) {
		idat_out = out;
		swatch_deflated();
	} else {
		stored_left = raw;
		block_left = 0;
		for (y = 0; y < h; y++) {
			swatch_row(y);
			stored(out, row, (std::size_t)rowlen);
		}
	}
	for (i = 0; i < 4; i++)
		hd[i] = (unsigned char)((b << 16 | a) >> (24 - 8 * i) & 255);
	chunk_data(out, hd, 4);
	chunk_close(out);
	chunk_start(out, "IEND", 0);
	chunk_close(out);
}
