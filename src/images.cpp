/* SPDX-License-Identifier: MIT */
/*
 * The palettes of GIF, BMP and PCX images, read: an indexed image's
 * colour table, and nothing of its pixels but a GIF's and an uncoded
 * BMP's under -q (a GIF's first image's, where they use that table); a
 * BMP or PCX in true colour,
 * its pixels' distinct colours (colours.cpp), a row at a time.  GIF and
 * BMP are little-endian, and each is read as it comes, so that a pipe
 * serves as well as a file.
 */
#include <cstdio>
#include <cstdlib>

#include "palconv.h"

/* "a " or "an " before the number n, as it is said: an 8, an 11, an 18,
   an 80 to 89, an 800 to 899, and each of them in thousands */
static const char *
article(unsigned long n)
{
	while (n >= 1000)
		n /= 1000;
	return n == 8 || n == 11 || n == 18 || n / 10 == 8 || n / 100 == 8
	               ? "an "
	               : "a ";
}

/* --- GIF ------------------------------------------------------------------ */

/* "GIF87a" or "GIF89a" */
int
looks_gif(const unsigned char *h, std::size_t n)
{
	return n >= 6 && h[0] == 'G' && h[1] == 'I' && h[2] == 'F' &&
	       h[3] == '8' && (h[4] == '7' || h[4] == '9') && h[5] == 'a';
}

/* an extension's sub-blocks, each its size and that many bytes, up to a
   size of 0; with label 0xF9 (graphic control), whether the next image
   has a transparent colour and its index; 0 if the input ends first */
static int
extension(unsigned label, int *clear, unsigned *index)
{
	unsigned char b[255];

	for (;;) {
		int size = next();

		if (size == EOF || !take(b, (std::size_t)size))
			return 0;
		if (size == 0)
			return 1;
		if (label == 0xF9 && size >= 4) {
			*clear = b[0] & 1;
			*index = b[3];
		}
	}
}

/* The tables of a GIF's LZW: each code's string is its prefix's and its
   last byte; a string is spelled from the stack, last byte first. */
struct lzw {
	unsigned short prefix[4096];
	unsigned char suffix[4096];
	unsigned char stack[4097];
};

/* the next code of size bits from the sub-blocks, lowest bit first, or -1
   at their end, -2 if the input ends first */
static long
lzw_code(unsigned long *bits, int *have, int size, int *left)
{
	while (*have < size) {
		int c;

		if (*left == 0) {
			*left = next();
			if (*left == EOF)
				return -2;
			if (*left == 0)
				return -1;
		}
		c = next();
		if (c == EOF)
			return -2;
		--*left;
		*bits |= (unsigned long)c << *have;
		*have += 8;
	}
	{
		long code = (long)(*bits & ((1UL << size) - 1));

		*bits >>= size;
		*have -= size;
		return code;
	}
}

/* -q: the pixels of the image of the descriptor d, their indices decoded
   from its LZW data and looked up, rows in order or in an interlaced
   image's four passes; 1, or 0 after a message */
static int
gif_pixels(const unsigned char *d)
{
	static const unsigned char Start[4] = {0, 4, 2, 1};
	static const unsigned char Step[4] = {8, 8, 4, 2};
	unsigned long width = le(d + 4, 2);
	unsigned long height = le(d + 6, 2);
	int interlaced = (d[8] & 0x40) != 0;
	struct lzw *t;
	unsigned long bits = 0;
	int have = 0;
	int left = 0;
	int min = next();
	unsigned clear;
	unsigned fresh;
	int size;
	long prev = -1;
	unsigned first = 0;
	int stage = 0; /* an interlaced image's pass */
	struct place at;
	int ok = 1;

	if (min == EOF)
		return fail("truncated");
	if (min < 2 || min > 8)
		return failn("a damaged GIF: an LZW code size of ",
		             (unsigned long)min, "");
	t = static_cast<struct lzw *>(std::malloc(sizeof *t));
	if (t == NULL)
		return fail("no memory for a GIF's image data");
	clear = 1U << min;
	fresh = clear + 2;
	size = min + 1;
	at.x = at.y = 0;
	colours_begin(interlaced ? Rows_any : Rows_in_order);
	while (ok) {
		long code = lzw_code(&bits, &have, size, &left);
		unsigned c;
		unsigned sp = 0;

		if (code == -2) {
			ok = fail("truncated");
			break;
		}
		if (code == -1 || code == (long)clear + 1)
			break;
		if (code == (long)clear) {
			fresh = clear + 2;
			size = min + 1;
			prev = -1;
			continue;
		}
		if (code > (long)fresh || (code == (long)fresh && prev < 0)) {
			ok = fail("a damaged GIF: a code its table does not "
			          "have yet");
			break;
		}
		/* the code's string; a code not in the table yet is the last
		   string and that string's first byte */
		c = code == (long)fresh ? (unsigned)prev : (unsigned)code;
		if (code == (long)fresh)
			t->stack[sp++] = (unsigned char)first;
		while (c >= clear) {
			t->stack[sp++] = t->suffix[c];
			c = t->prefix[c];
		}
		t->stack[sp++] = (unsigned char)c;
		first = c;
		if (prev >= 0 && fresh < 4096) {
			t->prefix[fresh] = (unsigned short)prev;
			t->suffix[fresh] = (unsigned char)first;
			if (++fresh == 1U << size && size < 12)
				size++;
		}
		prev = code;
		while (ok && sp > 0 && at.y < height) {
			unsigned long key;

			ok = index_colour(t->stack[--sp], &key) &&
			     colour_at(key, &at);
			if (++at.x < width)
				continue;
			at.x = 0;
			at.y += interlaced ? Step[stage] : 1;
			while (interlaced && at.y >= height && stage < 3)
				at.y = Start[++stage];
		}
	}
	std::free(t);
	/* what follows the end code is not read, as nothing after the first
	   image's table is without -q */
	return ok && colours_end();
}

/*
 * The signature, the logical screen descriptor (its width, height,
 * flags, background and aspect), the global colour table if its flag is
 * set, then blocks up to the first image: extensions (0x21, a label and
 * sub-blocks) and the image descriptor (0x2C, where, how large, flags),
 * and its local table.  The global table is read if there is one, else
 * the first image's; a graphic control extension's transparent colour
 * counts where it applies to the image that uses the table read.
 */
int
read_gif()
{
	static unsigned char table[768];
	unsigned char b[13];
	unsigned long colours = 0;
	int global = 0;
	int clear = 0; /* whether the next image has a transparent colour */
	unsigned index = 0; /* and which */
	int applies = 0;    /* whether it is one of the table read */
	unsigned long i;

	if (!take(b, 13))
		return fail("truncated");
	if (!looks_gif(b, 13))
		return fail("not a GIF image: no GIF87a or GIF89a signature");
	if ((b[10] & 0x80) != 0) {
		global = 1;
		colours = 2UL << (b[10] & 7);
		if (!take(table, 3 * (std::size_t)colours))
			return fail("truncated");
	}
	for (;;) {
		int c = next();

		if (c == 0x21) {
			int label = next();

			if (label == EOF ||
			    !extension((unsigned)label, &clear, &index))
				return fail("truncated");
			/* plain text is drawn, and takes the transparency */
			if (label == 0x01)
				clear = 0;
		} else if (c == 0x2C) {
			if (!take(b, 9))
				return fail("truncated");
			/* the image uses the table read, unless it has its
			   own beside a global one */
			applies = (b[8] & 0x80) == 0 || !global;
			if ((b[8] & 0x80) != 0 && !global) {
				colours = 2UL << (b[8] & 7);
				if (!take(table, 3 * (std::size_t)colours))
					return fail("truncated");
			}
			break;
		} else if (c == 0x3B) {
			break; /* the trailer: no image */
		} else if (c == EOF) {
			return fail("truncated");
		} else {
			return fail("a damaged GIF: an unknown block");
		}
	}
	if (colours == 0)
		return fail("no colour table: the image has neither a global "
		            "one nor a local one");
	for (i = 0; i < colours; i++)
		if (!add(table + 3 * i,
		         applies && clear && i == index ? 0 : 255))
			return 0;
	/* -q: the first image's pixels, where they use the table read */
	if (applies && index_pixels())
		return gif_pixels(b);
	return 1;
}

/* --- BMP ------------------------------------------------------------------ */

/* the header sizes: OS/2's first (12), Windows' of 40 and its later
   versions, and OS/2's second (64) */
static int
header_size(unsigned long size)
{
	return size == 12 || size == 40 || size == 52 || size == 56 ||
	       size == 64 || size == 108 || size == 124;
}

/*
 * "BM", the file's size, two reserved words of 0 (some programs write
 * others there: a file of one or a few raw palettes' size must have 0), the
 * image's offset, then a header of a known size, with 1 plane and a bit count
 * BMP has: two bytes alone would often start a raw palette.  Where the pixels
 * start is the reader's to judge.
 */
int
looks_bmp(const unsigned char *h, std::size_t n)
{
	unsigned long size;
	unsigned long planes;
	unsigned long bits;

	if (n < 30 || h[0] != 'B' || h[1] != 'M' ||
	    (le(h + 6, 4) != 0 && n < Headsize && raw_sized(n)))
		return 0;
	size = le(h + 14, 4);
	if (!header_size(size))
		return 0;
	planes = le(h + (size == 12 ? 22 : 26), 2);
	bits = le(h + (size == 12 ? 24 : 28), 2);
	if (size == 12)
		return planes == 1 &&
		       (bits == 1 || bits == 4 || bits == 8 || bits == 24);
	return planes == 1 &&
	       (bits == 1 || bits == 2 || bits == 4 || bits == 8 ||
	        bits == 16 || bits == 24 || bits == 32);
}

/* a bit field's mask: one run of bits, or none */
static int
run_of_bits(unsigned long mask)
{
	if (mask == 0)
		return 1;
	while ((mask & 1) == 0)
		mask >>= 1;
	return (mask & (mask + 1)) == 0;
}

/* a bit field: where its mask starts, how many bits it has (at most the
   top 16 are kept), and those bits' mask */
struct bitfield {
	unsigned shift;
	unsigned long width;
	unsigned long mask;
};

static void
field_of(struct bitfield *f, unsigned long mask)
{
	f->shift = 0;
	f->width = 0;
	f->mask = 0;
	if (mask == 0)
		return;
	while ((mask & 1) == 0) {
		mask >>= 1;
		f->shift++;
	}
	for (; mask != 0; mask >>= 1)
		f->width++;
	for (; f->width > 16; f->width--)
		f->shift++;
	f->mask = (1UL << f->width) - 1;
}

/* the field of pixel v made 8 bits, spread over 0 to 255 from fewer; 255
   where there is none (alpha) */
static unsigned
field(unsigned long v, const struct bitfield *f)
{
	if (f->width == 0)
		return 255;
	return (unsigned)((v >> f->shift & f->mask) * 255 / f->mask);
}

/*
 * A BMP of 16, 24 or 32 bits a pixel: its distinct colours.  b holds the
 * file header and the image's header, of size bytes; the bit fields
 * (red, green, blue and alpha masks) are in the header from its version 2
 * (52 bytes) on, or follow a header of 40.  Without them a 16-bit pixel
 * is 5-5-5, a 24-bit one B, G, R, and a 32-bit one B, G, R and a byte
 * that is not alpha: opaque.  Rows are a multiple of 4 bytes, stored
 * bottom row first unless the height is negative.
 */
static int
bmp_pixels(const unsigned char *b, unsigned long size, unsigned long offset,
           unsigned long bits)
{
	unsigned long compression = size == 12 ? 0 : le(b + 30, 4);
	unsigned long mask[4];
	struct bitfield f[4];
	unsigned long width;
	unsigned long height;
	unsigned long rowbytes;
	unsigned long r;
	struct place at;
	unsigned long most = bits == 16 ? 0xFFFFUL : 0xFFFFFFFFUL;
	int topdown = 0;
	unsigned char *row;
	int ok = 1;
	int k;

	if (size == 12) {
		width = le(b + 18, 2);
		height = le(b + 20, 2);
	} else {
		width = le(b + 18, 4);
		height = le(b + 22, 4);
		if (width > 0x7FFFFFFFUL)
			return fail("a BMP of a negative width");
		if (height > 0x7FFFFFFFUL) {
			height = (0xFFFFFFFFUL - height + 1) & 0xFFFFFFFFUL;
			topdown = 1;
		}
	}
	if (width == 0 || height == 0)
		return fail("a BMP of no pixels: its width or height is 0");
	if (width > 1000000UL)
		return fail("the image is wider than palconv reads: 1,000,000 "
		            "pixels at most");
	mask[0] = bits == 16 ? 0x7C00UL : 0xFF0000UL;
	mask[1] = bits == 16 ? 0x3E0UL : 0xFF00UL;
	mask[2] = bits == 16 ? 0x1FUL : 0xFFUL;
	mask[3] = 0;
	if (compression == 3 || compression == 6) {
		unsigned char m[16];
		unsigned need = compression == 6 ? 16 : 12;

		if (bits == 24 || size == 64) {
			char what[160];

			std::sprintf(what,
			             "a %lu-bit BMP with bit fields, "
			             "which BMP does not have",
			             bits);
			return fail(what);
		}
		if (size >= 52) {
			for (k = 0; k < 16; k++)
				m[k] = size >= 56 || k < 12 ? b[54 + k] : 0;
		} else {
			if (offset < 14 + size + need)
				return failn("a BMP whose pixels start at "
				             "byte ",
				             offset, ", within its bit fields");
			if (!take(m, need))
				return fail("truncated");
			for (k = (int)need; k < 16; k++)
				m[k] = 0;
		}
		for (k = 0; k < 4; k++)
			mask[k] = le(m + 4 * (std::size_t)k, 4);
		for (k = 0; k < 4; k++) {
			int j;

			if ((k < 3 && mask[k] == 0) || !run_of_bits(mask[k]))
				return fail("a BMP whose bit fields are "
				            "damaged: each colour's must be "
				            "one run of bits");
			if ((mask[k] & ~most) != 0)
				return failn("a BMP whose bit fields pass its "
				             "pixel's ",
				             bits, " bits");
			for (j = 0; j < k; j++)
				if ((mask[k] & mask[j]) != 0)
					return fail("a BMP whose bit fields "
					            "overlap");
		}
	} else if (compression != 0) {
		char what[160];

		std::sprintf(what,
		             "a %lu-bit BMP compressed in way %lu: palconv "
		             "reads them uncompressed (0) or in bit fields (3 "
		             "or 6)",
		             bits, compression);
		return fail(what);
	}
	for (k = 0; k < 4; k++)
		field_of(f + k, mask[k]);
	if (offset < consumed())
		return failn("a BMP whose pixels start at byte ", offset, "");
	if (!pass(offset - consumed()))
		return fail("truncated");
	rowbytes = (width * bits + 31) / 32 * 4;
	row = image_row(rowbytes);
	if (row == NULL)
		return no_row(width);
	colours_begin(topdown ? Rows_in_order : Rows_upward);
	for (r = 0; ok && r < height && !colours_full(); r++) {

		if (!take(row, (std::size_t)rowbytes)) {
			ok = fail("truncated");
			break;
		}
		at.y = topdown ? r : height - 1 - r;
		for (at.x = 0; ok && at.x < width; at.x++) {
			const unsigned char *p = row + at.x * (bits / 8);
			unsigned long key = 0;

			if (bits <= 8) {
				/* -q: an indexed image's pixels, looked up */
				unsigned long bit = at.x * bits;
				unsigned v =
				        row[bit / 8] >> (8 - bits - bit % 8) &
				        ((1U << bits) - 1);

				ok = index_colour(v, &key);
			} else if (bits == 24) {
				key = colour_key(p[2], p[1], p[0], 255);
			} else {
				unsigned long v = le(p, (int)(bits / 8));

				key = colour_key(field(v, f), field(v, f + 1),
				                 field(v, f + 2),
				                 field(v, f + 3));
			}
			ok = ok && colour_at(key, &at);
		}
	}
	std::free(row);
	if (!ok)
		return 0;
	return colours_end();
}

/*
 * The file header (14 bytes: "BM", the size, reserved words, the image's
 * offset), then the image's header, then its colour table.  With the
 * 12-byte header, three bytes a colour (B, G, R), 2^bits of them; with
 * the others four (B, G, R and a reserved byte), as many as the header's
 * count of colours used (0: 2^bits).  A table that would run past the
 * image's offset ends there.
 */
int
read_bmp()
{
	unsigned char b[14 + 124];
	unsigned long size;
	unsigned long offset;
	unsigned long bits;
	unsigned long colours;
	unsigned long each;
	unsigned long i;

	if (!take(b, 18))
		return fail("truncated");
	if (b[0] != 'B' || b[1] != 'M')
		return fail("not a BMP image: no BM signature");
	offset = le(b + 10, 4);
	size = le(b + 14, 4);
	if (!header_size(size))
		return failn("not a BMP image: a header of ", size,
		             " bytes, of no known kind");
	if (!take(b + 18, (std::size_t)size - 4))
		return fail("truncated");
	bits = le(b + (size == 12 ? 24 : 28), 2);
	if (offset < 14 + size)
		return failn("a BMP whose pixels start at byte ", offset, "");
	if (bits == 16 || bits == 24 || bits == 32)
		return bmp_pixels(b, size, offset, bits);
	if (bits != 1 && bits != 4 && bits != 8)
		return failn(article(bits), bits,
		             "-bit BMP is not read: palconv reads 1-, 4-, 8-, "
		             "16-, 24- and 32-bit BMPs");
	each = size == 12 ? 3 : 4;
	colours = 1UL << bits;
	if (size != 12) {
		unsigned long used = le(b + 46, 4);

		if (used > colours) {
			char after_n[64];

			std::sprintf(after_n, " for %s%lu-bit BMP",
			             article(bits), bits);
			return failn("a colour count out of range: ", used,
			             after_n);
		}
		if (used != 0)
			colours = used;
	}
	if ((offset - 14 - size) / each < colours)
		colours = (offset - 14 - size) / each;
	if (colours == 0)
		return fail("no colour table before the image");
	for (i = 0; i < colours; i++) {
		unsigned char rgb[3];

		if (!take(b, (std::size_t)each))
			return fail("truncated");
		rgb[0] = b[2];
		rgb[1] = b[1];
		rgb[2] = b[0];
		if (!add(rgb, 255))
			return 0;
	}
	/* -q: the pixels too, where they are not run-length coded */
	if ((size == 12 || le(b + 30, 4) == 0) && index_pixels())
		return bmp_pixels(b, size, offset, bits);
	return 1;
}

/* --- PCX ------------------------------------------------------------------ */

/*
 * The 128-byte header: 0x0A, the version (0, 2, 3, 4 or 5), the encoding
 * (1, run lengths, or 0), the bits a pixel in a plane (1, 2, 4 or 8), the
 * window (its least and most x and y, inclusive), the resolution, 16
 * colours at 16, a reserved 0 at 64, the planes (1 to 4) at 65, and the
 * bytes of a plane's line at 66: at least what the window's width needs,
 * and not many more.
 */
static int
pcx_header(const unsigned char *h)
{
	unsigned long bits = h[3];

	return h[0] == 0x0A && h[1] != 1 && h[1] <= 5 && h[2] <= 1 &&
	       (bits == 1 || bits == 2 || bits == 4 || bits == 8) &&
	       h[64] == 0 && h[65] >= 1 && h[65] <= 4 &&
	       le(h + 8, 2) >= le(h + 4, 2) && le(h + 10, 2) >= le(h + 6, 2);
}

/* the bytes a plane's line needs for the header's width; and whether the
   header's bytes a line are at least those, and not many more */
static unsigned long
pcx_need(const unsigned char *h)
{
	return ((le(h + 8, 2) - le(h + 4, 2) + 1) * h[3] + 7) / 8;
}

static int
pcx_lines(const unsigned char *h)
{
	unsigned long perline = le(h + 66, 2);

	return perline >= pcx_need(h) && perline <= pcx_need(h) + 16;
}

/* a file of a raw palette's size must have its lines right too: the
   header's bytes are few and weak */
int
looks_pcx(const unsigned char *h, std::size_t n)
{
	return n >= 128 && pcx_header(h) &&
	       (pcx_lines(h) || (n < Headsize && !raw_sized(n)));
}

/* an 8-bit PCX's 256 colours: read to the end, keeping the last 769
   bytes, which are 0x0C and the colours */
static int
pcx_tail()
{
	static unsigned char last[769];
	std::size_t at = 0; /* where the next byte goes, and the oldest is */
	int full = 0;
	int c;
	std::size_t i;

	while ((c = next()) != EOF) {
		last[at] = (unsigned char)c;
		if (++at == sizeof last) {
			at = 0;
			full = 1;
		}
	}
	if (!full || last[at] != 0x0C)
		return fail("an 8-bit PCX with no palette at its end (0x0C, "
		            "then 768 bytes)");
	for (i = 0; i < 256; i++) {
		unsigned char rgb[3];
		std::size_t k;

		for (k = 0; k < 3; k++)
			rgb[k] = last[(at + 1 + 3 * i + k) % sizeof last];
		if (!add(rgb, 255))
			return 0;
	}
	return 1;
}

/*
 * A PCX of three planes of 8 bits (R, G and B) or four (and alpha): its
 * distinct colours.  Each line holds each plane's bytes a line in turn,
 * as one run-length coded stream (a byte of 0xC0 and up is a count, of
 * its low 6 bits, of the byte after it), or as they are.  A run that
 * goes on past a line's end goes on into the next.
 */
static int
pcx_pixels(const unsigned char *h)
{
	unsigned long width = le(h + 8, 2) - le(h + 4, 2) + 1;
	unsigned long height = le(h + 10, 2) - le(h + 6, 2) + 1;
	unsigned long perline = le(h + 66, 2);
	unsigned long planes = h[65];
	unsigned long linebytes = perline * planes;
	unsigned long run = 0; /* bytes left of a run */
	int value = 0;         /* and its byte */
	struct place at;
	unsigned char *scan = image_row(linebytes);
	int ok = 1;

	if (scan == NULL)
		return no_row(width);
	colours_begin(Rows_in_order);
	for (at.y = 0; ok && at.y < height && !colours_full(); at.y++) {
		unsigned long i;
		unsigned long x;

		for (i = 0; ok && i < linebytes;) {
			int c;

			if (run > 0) {
				scan[i++] = (unsigned char)value;
				run--;
				continue;
			}
			c = next();
			if (c == EOF) {
				ok = fail("truncated");
			} else if (h[2] == 1 && c >= 0xC0) {
				/* a run, of 0 to 63 bytes */
				run = (unsigned long)c & 0x3F;
				value = next();
				if (value == EOF)
					ok = fail("truncated");
			} else {
				scan[i++] = (unsigned char)c;
			}
		}
		for (x = 0; ok && x < width; x++) {
			at.x = x;
			ok = colour_at(
			        colour_key(scan[x], scan[perline + x],
			                   scan[2 * perline + x],
			                   planes == 4 ? scan[3 * perline + x]
			                               : 255U),
			        &at);
		}
	}
	std::free(scan);
	if (!ok)
		return 0;
	return colours_end();
}

/*
 * An 8-bit PCX of one plane: the 256 colours at its end.  Of fewer bits,
 * the 16 of its header, or 2^(bits times planes) of them if that is
 * fewer.  Three or four planes of 8 bits are RGB, with no palette.
 */
int
read_pcx()
{
	unsigned char h[128];
	unsigned long bits;
	unsigned long planes;
	unsigned long colours;
	unsigned long i;

	if (!take(h, 128))
		return fail("truncated");
	if (!pcx_header(h))
		return fail("not a PCX image: its header is damaged");
	if (!pcx_lines(h)) {
		char after_n[80];

		std::sprintf(after_n,
		             " bytes a line, where its width needs %lu",
		             pcx_need(h));
		return failn("a PCX of ", le(h + 66, 2), after_n);
	}
	bits = h[3];
	planes = h[65];
	if (bits == 8 && planes == 1)
		return pcx_tail();
	if (bits == 8 && planes >= 3)
		return pcx_pixels(h);
	if (bits == 8)
		return fail("a 16-bit PCX (two planes of 8 bits) is not read: "
		            "palconv reads 24- and 32-bit ones");
	colours = bits * planes >= 4 ? 16 : 1UL << (bits * planes);
	for (i = 0; i < colours; i++)
		if (!add(h + 16 + 3 * i, 255))
			return 0;
	return 1;
}
