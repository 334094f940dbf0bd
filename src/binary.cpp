/* SPDX-License-Identifier: MIT */
/*
 * The binary palettes: raw, Photoshop's colour table (.act) and
 * Microsoft's RIFF palette (.pal).
 */
#include <cstdio>

#include "palconv.h"

/* --- raw palette, and Photoshop's colour table (.act) --------------------- */

int act_found;

/* an ACT's 772 bytes at b: 768 of colours, then the count of colours
   and the transparent index; 0 with a message if they are out of range */
static int
act(const unsigned char *b)
{
	unsigned long count = be(b + 768, 2);
	unsigned long clear = be(b + 770, 2);
	unsigned long i;

	if (count == 0 || count > 256)
		return fail("a colour count out of range: 1 to 256");
	for (i = 0; i < count; i++)
		if (!add(b + 3 * i, i == clear ? 0 : 255))
			return 0;
	return 1;
}

/* up to 5 bytes that follow, into tail; how many there were */
static std::size_t
rest(unsigned char tail[5])
{
	std::size_t n = 0;

	while (n < 5 && take(tail + n, 1))
		n++;
	return n;
}

/*
 * Palette kth of a raw lump: 3N bytes (768, or N colours of -n) after kth
 * times as many.  A file found raw by its content that is 772 bytes, with
 * a colour count from 1 to 256 and a transparent index under it or none
 * (0xFFFF), is the longer form of a colour table, and read as one.
 */
int
read_raw()
{
	static unsigned char rgb[768 + 5];
	std::size_t size;
	unsigned long k;
	std::size_t i;

	if (keep > Most)
		return failn("a raw palette holds 256 colours, not -n ", keep,
		             "");
	size = 3 * (std::size_t)(keep != 0 ? keep : 256);
	for (k = 0; k <= kth; k++)
		if (!take(rgb, size)) {
			if (k > 0)
				return fail("no such palette: the lump is "
				            "shorter");
			if (keep == 0)
				return fail("fewer than 768 bytes: not a raw "
				            "palette");
			return failn("fewer than ", (unsigned long)size,
			             " bytes: not a raw palette of that many "
			             "colours");
		}
	if (sniffed && !given_k && keep == 0 && rest(rgb + 768) == 4) {
		unsigned long count = be(rgb + 768, 2);
		unsigned long clear = be(rgb + 770, 2);

		if (count >= 1 && count <= 256 &&
		    (clear < count || clear == 0xFFFF)) {
			act_found = 1;
			return act(rgb);
		}
	}
	/* found by its content, a file is raw only at a raw palette's size:
	   any other that no reader knows is refused */
	if (sniffed) {
		unsigned long all = input_size();

		if (unreadable())
			return fail("unable to read it");
		if (all % size != 0) {
			char after_n[128];

			if (keep == 0)
				std::sprintf(after_n,
				             " bytes: not a raw "
				             "palette (768 bytes, or a "
				             "lump of them)");
			else
				std::sprintf(after_n,
				             " bytes: not a raw palette of %u "
				             "colours (%u bytes, or a lump of "
				             "them)",
				             keep, 3 * keep);
			std::sprintf(after_n + length(after_n),
			             "; -f raw reads it");
			return failn("", all, after_n);
		}
	}
	for (i = 0; i < size; i += 3)
		if (!add(rgb + i, 255))
			return 0;
	return 1;
}

/* 3N bytes with -n N, else 768, padded with black */
void
write_raw(std::FILE *out)
{
	unsigned n = keep != 0 ? keep : 256;
	unsigned i;

	for (i = 0; i < n; i++) {
		if (i < pal.n)
			std::fwrite(pal.rgba[i], 3, 1, out);
		else
			std::fwrite("\0\0", 3, 1, out);
	}
}

/*
 * 768 bytes of RGB, then, optionally, the count of colours and the index
 * of the transparent one, 16 bits each, big-endian.
 */
int
read_act()
{
	static unsigned char rgb[768 + 5];
	std::size_t n;
	std::size_t i;

	if (!take(rgb, 768))
		return fail("fewer than 768 bytes: not a colour table");
	n = rest(rgb + 768);
	if (n == 4)
		return act(rgb);
	if (n != 0)
		return fail("a colour table is 768 or 772 bytes");
	for (i = 0; i < 768; i += 3)
		if (!add(rgb + i, 255))
			return 0;
	return 1;
}

/*
 * 768 bytes when there are 256 colours and none is transparent; else the
 * longer form, with the count and the index of the one colour that is
 * transparent, when exactly one is and the rest are opaque (else 0xFFFF,
 * none: a colour table holds no other alpha).
 */
void
write_act(std::FILE *out)
{
	unsigned long clear = 0xFFFF;
	unsigned i;

	for (i = 0; i < pal.n; i++) {
		unsigned a = pal.rgba[i][3];

		if (a == 0 && clear == 0xFFFF) {
			clear = i;
		} else if (a != 255) {
			clear = 0xFFFF;
			break;
		}
	}
	for (i = 0; i < 256; i++) {
		if (i < pal.n)
			std::fwrite(pal.rgba[i], 3, 1, out);
		else
			std::fwrite("\0\0", 3, 1, out);
	}
	if (pal.n == 256 && clear == 0xFFFF)
		return;
	put16be(out, pal.n);
	put16be(out, clear);
}

/* --- Microsoft's RIFF palette (.pal) -------------------------------------- */

/* "RIFF", its size, "PAL " */
int
looks_riff(const unsigned char *h, std::size_t n)
{
	return n >= 12 && h[0] == 'R' && h[1] == 'I' && h[2] == 'F' &&
	       h[3] == 'F' && h[8] == 'P' && h[9] == 'A' && h[10] == 'L' &&
	       h[11] == ' ';
}

/*
 * "RIFF", the size of what follows, "PAL ", then chunks; the "data" chunk
 * holds version 0x0300, the count, and four bytes a colour: R, G, B and
 * flags, which are dropped.
 */
int
read_riff()
{
	unsigned char b[12];
	unsigned long size;
	unsigned long count;
	unsigned long i;

	if (!take(b, 12))
		return fail("truncated");
	if (!looks_riff(b, 12))
		return fail("not a RIFF palette: no RIFF PAL header");
	for (;;) {
		if (!take(b, 8))
			return fail("truncated: no data chunk");
		size = le(b + 4, 4);
		if (b[0] == 'd' && b[1] == 'a' && b[2] == 't' && b[3] == 'a')
			break;
		/* another chunk, and its pad byte */
		if (!pass(size) || ((size & 1) != 0 && !pass(1)))
			return fail("truncated");
	}
	if (size < 4 || !take(b, 4))
		return fail("truncated data chunk");
	if (le(b, 2) != 0x0300)
		return fail("unknown version: expected 0x0300");
	count = le(b + 2, 2);
	if (count == 0)
		return fail("no colours");
	if (size < 4 + 4 * count)
		return fail("inconsistent: the data chunk is shorter than its "
		            "colours");
	for (i = 0; i < count; i++) {
		if (!take(b, 4))
			return fail("truncated");
		if (!add(b, 255))
			return 0;
	}
	return 1;
}

void
write_riff(std::FILE *out)
{
	unsigned i;

	std::fputs("RIFF", out);
	put32le(out, 4 + 8 + 4 + 4 * (unsigned long)pal.n);
	std::fputs("PAL data", out);
	put32le(out, 4 + 4 * (unsigned long)pal.n);
	put16le(out, 0x0300);
	put16le(out, pal.n);
	for (i = 0; i < pal.n; i++) {
		std::fwrite(pal.rgba[i], 3, 1, out);
		std::putc(0, out);
	}
}
