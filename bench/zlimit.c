/* SPDX-License-Identifier: MIT */
/*
 * zlimit - the image benchmark's limit: what reading a PNG's pixels costs
 * with zlib.  Reads a non-interlaced 8-bit RGB or RGBA PNG's chunks,
 * checks each one's CRC with zlib's crc32(), inflates the image data a
 * row at a time with zlib's inflate(), and passes once over each row's
 * pixels, counting where a pixel differs from the one before it; no
 * unfiltering.  Prints that count.  For the benchmark only: palconv has
 * its own inflate.
 *
 * usage: zlimit FILE.png
 */
#include <stdio.h>
#include <stdlib.h>
#include <zlib.h>

static unsigned long
be32(const unsigned char *p)
{
	return (unsigned long)p[0] << 24 | (unsigned long)p[1] << 16 |
	       (unsigned long)p[2] << 8 | p[3];
}

int
main(int argc, char **argv)
{
	FILE *f;
	unsigned char head[8];
	unsigned char *chunk = NULL;
	unsigned char *row = NULL;
	unsigned long width = 0, height = 0, y = 0, changes = 0;
	size_t bpp = 3, rowlen = 0, room = 0;
	z_stream z = {0};

	if (argc != 2 || (f = fopen(argv[1], "rb")) == NULL ||
	    fread(head, 1, 8, f) != 8) {
		fprintf(stderr, "usage: zlimit FILE.png\n");
		return 2;
	}
	if (inflateInit(&z) != Z_OK)
		return 1;
	for (;;) {
		unsigned long len;
		unsigned char sum[4];

		if (fread(head, 1, 8, f) != 8)
			return 1;
		len = be32(head);
		if (len + 4 > room) {
			room = len + 4;
			chunk = realloc(chunk, room);
			if (chunk == NULL)
				return 1;
		}
		for (int i = 0; i < 4; i++)
			chunk[i] = head[4 + i];
		if (fread(chunk + 4, 1, len, f) != len || fread(sum, 1, 4, f) != 4)
			return 1;
		if (crc32(0, chunk, (uInt)(len + 4)) != be32(sum)) {
			fprintf(stderr, "zlimit: a CRC does not match\n");
			return 1;
		}
		if (head[4] == 'I' && head[5] == 'H') {
			width = be32(chunk + 4);
			height = be32(chunk + 8);
			bpp = chunk[13] == 6 ? 4 : 3;
			rowlen = 1 + width * bpp;
			row = malloc(rowlen);
			if (row == NULL || chunk[12] != 8 || chunk[16] != 0)
				return 1;
		} else if (head[4] == 'I' && head[5] == 'D') {
			z.next_in = chunk + 4;
			z.avail_in = (uInt)len;
			while (z.avail_in > 0 && y < height) {
				int r;

				if (z.avail_out == 0) {
					z.next_out = row;
					z.avail_out = (uInt)rowlen;
				}
				r = inflate(&z, Z_NO_FLUSH);
				if (r != Z_OK && r != Z_STREAM_END)
					return 1;
				if (z.avail_out == 0) {
					/* the row's one pass */
					const unsigned char *p = row + 1;
					for (size_t i = bpp; i < rowlen - 1; i += bpp)
						changes += p[i] != p[i - bpp] ||
						           p[i + 1] != p[i + 1 - bpp] ||
						           p[i + 2] != p[i + 2 - bpp];
					y++;
				}
				if (r == Z_STREAM_END)
					break;
			}
		} else if (head[4] == 'I' && head[5] == 'E') {
			break;
		}
	}
	inflateEnd(&z);
	printf("%lu rows, %lu changes\n", y, changes);
	return y == height ? 0 : 1;
}
