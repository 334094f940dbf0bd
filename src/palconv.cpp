/* SPDX-License-Identifier: MIT */
/*
 * palconv - convert a 256-colour palette between the formats paint
 * programs read and write
 *
 * usage: palconv -t FORMAT [-f FORMAT] [-k K] FILE > OUT
 *
 * FORMAT is one of raw, act, gpl, hex, txt, riff and png, as the table of
 * formats below names them.  The input's format is found by its content
 * (a signature or a first line; a file that matches none is raw), unless
 * -f names it; -k K takes palette K of a raw lump, 768 bytes each.  A
 * palette of fewer than 256 colours is padded with black.  The whole input
 * is read and checked before anything is written: a fault gives one
 * "FILE:LINE:" message for a text format, "FILE:" for a binary one, and
 * nothing on standard output.  Binary output is refused on a terminal.
 *
 * Each message on stderr is flushed as it is written, as in tesspal.
 */
#include <cstdio>
#include <cstdlib>

/*
 * The two things standard C++ cannot do: put stdout in binary mode, and
 * tell whether stdout is a terminal; as in untesspal.
 */
#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#define binary_stdout() ((void)_setmode(_fileno(stdout), _O_BINARY))
static int
terminal_stdout()
{
	DWORD mode;
	return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}
#elif defined(__MSDOS__) || defined(__DOS__)
#include <dos.h>
#include <fcntl.h>
#include <io.h>
#define binary_stdout() ((void)setmode(fileno(stdout), O_BINARY))
static int
terminal_stdout()
{
	union REGS r;

	/* IOCTL 4400h, stdout's device word; a failed call leaves DX 0 */
	r.w.ax = 0x4400;
	r.w.bx = 1;
	r.w.dx = 0;
	intdos(&r, &r);
	return (r.w.dx & 0x82) == 0x82;
}
#else
#include <unistd.h>
#define binary_stdout() ((void)0)
#define terminal_stdout() isatty(STDOUT_FILENO)
#endif

static const char Usage[] =
        "Usage: palconv -t FORMAT [-f FORMAT] [-k K] FILE\n";
static const char Formats[] = "raw, act, gpl, hex, txt, riff or png";

static unsigned char pal[768];    /* the palette, 256 entries of R, G, B */
static unsigned ncolours;         /* how many the input held */
static std::FILE *in;             /* the input */
static const char *path;          /* its name, as typed */
static unsigned long kth;         /* -k: which palette of a raw lump */
static int given_k;               /* whether -k was given */
static int sniffed;               /* whether the content told the format */
static unsigned char head[64];    /* the input's first bytes, for finding */
static std::size_t nhead, athead; /* how many there are, and how many read */
static unsigned long line;        /* the text line last read, from 1 */
static char text[1024];           /* that line, without its line end */
static int longer;                /* whether the line was longer than that */

/* A fault in a binary input: "FILE: message", status 1. */
static void
fail(const char *what)
{
	std::fclose(in);
	std::fprintf(stderr, "%s: %s\n", path, what);
	std::fflush(stderr);
	std::exit(1);
}

/* A fault at a line of a text input: "FILE:LINE: message", status 1. */
static void
fault(const char *what)
{
	std::fclose(in);
	std::fprintf(stderr, "%s:%lu: %s\n", path, line, what);
	std::fflush(stderr);
	std::exit(1);
}

/* A fault in the command line: what, arg in quotes if given, then the
   usage, status 1. */
static void
usage(const char *what, const char *arg)
{
	if (what != NULL && arg != NULL)
		std::fprintf(stderr, "palconv: %s'%s'\n", what, arg);
	else if (what != NULL)
		std::fprintf(stderr, "palconv: %s\n", what);
	std::fputs(Usage, stderr);
	std::fflush(stderr);
	std::exit(1);
}

/* The next byte of the input, or EOF at its end; a read error ends the run. */
static int
next()
{
	int c;

	if (athead < nhead)
		return head[athead++];
	c = std::getc(in);
	if (c == EOF && std::ferror(in))
		fail("unable to read it");
	return c;
}

/* n bytes of the input into p; 0 if it ends first. */
static int
take(unsigned char *p, std::size_t n)
{
	std::size_t i;

	for (i = 0; i < n; i++) {
		int c = next();

		if (c == EOF)
			return 0;
		p[i] = (unsigned char)c;
	}
	return 1;
}

/* --- text lines --------------------------------------------------------- */

/*
 * Reads the next line, without its LF or CR LF; 0 at the end of the text.
 * A UTF-8 byte order mark before line 1 is passed over.  The first bytes
 * of a longer line are kept, and longer says so.
 */
static int
readline()
{
	std::size_t len = 0; /* the line's length, as kept */
	int c;

	longer = 0;
	c = next();
	if (++line == 1 && c == 0xEF) {
		if (next() != 0xBB || next() != 0xBF)
			fault("a broken byte order mark");
		c = next();
	}
	if (c == EOF)
		return 0;
	for (; c != EOF && c != '\n'; c = next()) {
		if (len < sizeof text - 1)
			text[len++] = (char)c;
		else
			longer = 1;
	}
	if (len > 0 && text[len - 1] == '\r' && !longer)
		len--;
	text[len] = '\0';
	return 1;
}

static int
blank(char c)
{
	return c == ' ' || c == '\t';
}

/* the line's first byte that is not a blank */
static const char *
skip(const char *p)
{
	while (blank(*p))
		p++;
	return p;
}

/* whether the rest of a line is blanks only */
static int
empty(const char *p)
{
	return *skip(p) == '\0';
}

/* what follows want at p, or NULL if p does not start with it */
static const char *
after(const char *p, const char *want)
{
	while (*want != '\0')
		if (*p++ != *want++)
			return NULL;
	return p;
}

static int
hexdigit(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

/* n hex digits at p as bytes into out (n/2 of them); 0 if not */
static int
hexbytes(const char *p, std::size_t n, unsigned char *out)
{
	std::size_t i;

	for (i = 0; i < n; i++)
		if (hexdigit(p[i]) < 0)
			return 0;
	for (i = 0; i < n; i += 2)
		out[i / 2] = (unsigned char)(hexdigit(p[i]) * 16 +
		                             hexdigit(p[i + 1]));
	return 1;
}

/* one more colour, its R, G and B at rgb; more than 256 is a fault */
static void
colour(const unsigned char *rgb)
{
	std::size_t i;

	if (ncolours == 256)
		fault("more than 256 colours");
	for (i = 0; i < 3; i++)
		pal[3 * (std::size_t)ncolours + i] = rgb[i];
	ncolours++;
}

/* a text that ended with no colour in it */
static void
none()
{
	if (ncolours == 0)
		fault("no colours");
}

/* whether the head is text: no control bytes but tab, CR and LF, as a raw
   palette's first 64 bytes all but never are */
static int
texty()
{
	std::size_t i;

	for (i = 0; i < nhead; i++)
		if ((head[i] < 32 && head[i] != '\t' && head[i] != '\r' &&
		     head[i] != '\n') ||
		    head[i] == 127)
			return 0;
	return 1;
}

/* where line 1 of the head starts, after a byte order mark and blanks */
static std::size_t
headstart()
{
	std::size_t i = 0;

	if (nhead >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF)
		i = 3;
	while (i < nhead && blank((char)head[i]))
		i++;
	return i;
}

/* whether line 1 of the head starts with want */
static int
headline(const char *want)
{
	std::size_t i = headstart();
	std::size_t j;

	for (j = 0; want[j] != '\0'; j++, i++)
		if (i >= nhead || head[i] != (unsigned char)want[j])
			return 0;
	return 1;
}

/* --- GIMP palette (.gpl) ----------------------------------------------- */

/*
 * "GIMP Palette", then Name:, Columns: and # comment lines, and a line a
 * colour: three numbers from 0 to 255, then a name, which is dropped.
 */
static int
looks_gpl()
{
	return texty() && headline("GIMP Palette");
}

static void
read_gpl()
{
	const char *p;

	if (!readline() || (p = after(skip(text), "GIMP Palette")) == NULL ||
	    !empty(p))
		fault("not a GIMP palette: line 1 must be GIMP Palette");
	while (readline()) {
		unsigned char v[3];
		int i;

		p = skip(text);
		if (*p == '\0' || *p == '#' || after(p, "Name:") != NULL ||
		    after(p, "Columns:") != NULL)
			continue;
		for (i = 0; i < 3; i++) {
			unsigned n = 0;
			unsigned digits = 0;

			p = skip(p);
			for (; *p >= '0' && *p <= '9'; p++, digits++)
				if (n <= 255)
					n = n * 10 + (unsigned)(*p - '0');
			if (digits == 0 || n > 255 ||
			    (*p != '\0' && !blank(*p)))
				fault("expected three numbers from 0 to 255, "
				      "then a name");
			v[i] = (unsigned char)n;
		}
		colour(v);
	}
	none();
}

/* the input's file name, without its folders and its last extension, with
   a space for each control byte */
static void
name()
{
	const char *p = path;
	const char *q;
	const char *dot = NULL;

	for (q = path; *q != '\0'; q++)
		if (*q == '/' || *q == '\\' || *q == ':')
			p = q + 1;
	for (q = p; *q != '\0'; q++)
		if (*q == '.' && q != p)
			dot = q;
	for (q = p; *q != '\0' && q != dot; q++)
		std::putchar((unsigned char)*q < 32 ? ' ' : *q);
}

static void
write_gpl()
{
	std::size_t i;

	std::printf("GIMP Palette\nName: ");
	name();
	std::printf("\nColumns: 16\n#\n");
	for (i = 0; i < 256; i++)
		std::printf("%3d %3d %3d\tIndex %u\n", pal[3 * i],
		            pal[3 * i + 1], pal[3 * i + 2], (unsigned)i);
}

/* --- hex list (.hex): one RRGGBB a line, # before it or not ------------- */

/* whether the first line of the head that is not blank is n hex digits;
   for six, a hex list's, # may stand before them */
static int
headhex(std::size_t n)
{
	std::size_t i = headstart();
	std::size_t digits = 0;

	while (i < nhead &&
	       (blank((char)head[i]) || head[i] == '\r' || head[i] == '\n'))
		i++;
	if (n == 6 && i < nhead && head[i] == '#')
		i++;
	for (; i < nhead && hexdigit((char)head[i]) >= 0; i++)
		digits++;
	return digits == n && (i == nhead || head[i] == '\r' ||
	                       head[i] == '\n' || blank((char)head[i]));
}

/* line 1 is six hex digits, # before them or not */
static int
looks_hex()
{
	return texty() && headhex(6);
}

static void
read_hex()
{
	while (readline()) {
		const char *p = skip(text);
		unsigned char rgb[3];

		if (*p == '\0')
			continue;
		if (*p == '#')
			p++;
		if (longer || !hexbytes(p, 6, rgb) || !empty(p + 6))
			fault("expected a colour as RRGGBB");
		colour(rgb);
	}
	none();
}

static void
write_hex()
{
	std::size_t i;

	for (i = 0; i < 256; i++)
		std::printf("%02x%02x%02x\n", pal[3 * i], pal[3 * i + 1],
		            pal[3 * i + 2]);
}

/* --- Paint.NET palette (.txt): ; comments, one AARRGGBB a line ---------- */

/* line 1 is a comment, or eight hex digits */
static int
looks_txt()
{
	return texty() && (headline(";") || headhex(8));
}

static void
read_txt()
{
	while (readline()) {
		const char *p = skip(text);
		unsigned char argb[4];

		if (*p == '\0' || *p == ';')
			continue;
		if (longer || !hexbytes(p, 8, argb) || !empty(p + 8))
			fault("expected a colour as AARRGGBB");
		colour(argb + 1);
	}
	none();
}

static void
write_txt()
{
	std::size_t i;

	std::printf(";paint.net Palette File\n;Palette Name: ");
	name();
	std::printf("\n;Colors: 256\n");
	for (i = 0; i < 256; i++)
		std::printf("FF%02X%02X%02X\n", pal[3 * i], pal[3 * i + 1],
		            pal[3 * i + 2]);
}

/* --- raw palette, and Photoshop's colour table (.act) ------------------ */

static void act(const unsigned char *tail);

/* what follows the palette, up to 5 bytes into tail; how many there were */
static std::size_t
rest(unsigned char tail[5])
{
	std::size_t n = 0;

	while (n < 5 && take(tail + n, 1))
		n++;
	return n;
}

/*
 * Palette kth of a raw lump: 768 bytes after 768 * kth of them.  A file
 * found raw by its content that is 772 bytes, with a colour count from 1
 * to 256 and a transparent index under it or none (0xFFFF), is the
 * longer form of a colour table (below), and read as one.
 */
static void
read_raw()
{
	unsigned char tail[5];
	unsigned long k;

	for (k = 0; k <= kth; k++)
		if (!take(pal, sizeof pal))
			fail(k > 0 ? "no such palette: the lump is shorter"
			           : "fewer than 768 bytes: not a raw palette");
	ncolours = 256;
	if (!sniffed || given_k)
		return;
	if (rest(tail) == 4) {
		unsigned count = (unsigned)(tail[0] << 8 | tail[1]);
		unsigned clear = (unsigned)(tail[2] << 8 | tail[3]);

		if (count >= 1 && count <= 256 &&
		    (clear < count || clear == 0xFFFF))
			act(tail);
	}
}

static void
write_raw()
{
	std::fwrite(pal, sizeof pal, 1, stdout);
}

/*
 * 768 bytes of RGB, then, optionally, the count of colours and the index
 * of the transparent one, 16 bits each, big-endian.  A raw palette has no
 * room for transparency: that index is dropped.  Written, it is the raw
 * palette's 768 bytes, so raw's writer serves it.
 */
static int
looks_act()
{
	return 0; /* no signature: read_raw() finds the 772-byte form */
}

static void
read_act()
{
	unsigned char tail[5];
	std::size_t n;

	if (!take(pal, sizeof pal))
		fail("fewer than 768 bytes: not a colour table");
	n = rest(tail);
	if (n == 0) {
		ncolours = 256;
		return;
	}
	if (n != 4)
		fail("a colour table is 768 or 772 bytes");
	act(tail);
}

/* the count of colours at tail: those after it are black */
static void
act(const unsigned char *tail)
{
	unsigned count = (unsigned)tail[0] << 8 | tail[1];
	std::size_t i;

	if (count == 0 || count > 256)
		fail("a colour count out of range: 1 to 256");
	for (i = 3 * (std::size_t)count; i < sizeof pal; i++)
		pal[i] = 0;
	ncolours = count;
}

/* --- Microsoft's RIFF palette (.pal) ------------------------------------ */

/* "RIFF", its size, "PAL " */
static int
looks_riff()
{
	return nhead >= 12 && head[0] == 'R' && head[1] == 'I' &&
	       head[2] == 'F' && head[3] == 'F' && head[8] == 'P' &&
	       head[9] == 'A' && head[10] == 'L' && head[11] == ' ';
}

static unsigned long
le(const unsigned char *p, int n)
{
	unsigned long v = 0;

	while (n-- > 0)
		v = v << 8 | p[n];
	return v;
}

/*
 * "RIFF", the size of what follows, "PAL ", then chunks; the "data" chunk
 * holds version 0x0300, the count, and four bytes a colour: R, G, B and
 * flags, which are dropped.
 */
static void
read_riff()
{
	unsigned char b[12];
	unsigned long size;
	unsigned long count;
	unsigned long i;

	if (!take(b, 12))
		fail("truncated");
	if (!looks_riff())
		fail("not a RIFF palette: no RIFF PAL header");
	for (;;) {
		if (!take(b, 8))
			fail("truncated: no data chunk");
		size = le(b + 4, 4);
		if (b[0] == 'd' && b[1] == 'a' && b[2] == 't' && b[3] == 'a')
			break;
		/* another chunk, and its pad byte */
		for (i = 0; i < size + (size & 1); i++)
			if (next() == EOF)
				fail("truncated");
	}
	if (size < 4 || !take(b, 4))
		fail("truncated data chunk");
	if (le(b, 2) != 0x0300)
		fail("unknown version: expected 0x0300");
	count = le(b + 2, 2);
	if (count == 0)
		fail("no colours");
	if (count > 256)
		fail("more than 256 colours");
	if (size < 4 + 4 * count)
		fail("inconsistent: the data chunk is shorter than its "
		     "colours");
	for (i = 0; i < count; i++) {
		if (!take(b, 4))
			fail("truncated");
		pal[3 * i] = b[0];
		pal[3 * i + 1] = b[1];
		pal[3 * i + 2] = b[2];
	}
	ncolours = (unsigned)count;
}

/* the 16-bit number v, little-endian */
static void
putle16(unsigned long v)
{
	std::putchar((int)(v & 255));
	std::putchar((int)(v >> 8 & 255));
}

/* the 32-bit number v, little-endian */
static void
putle32(unsigned long v)
{
	putle16(v & 0xFFFF);
	putle16(v >> 16);
}

static void
write_riff()
{
	std::size_t i;

	std::fputs("RIFF", stdout);
	putle32(4 + 8 + 4 + 4 * 256);
	std::fputs("PAL data", stdout);
	putle32(4 + 4 * 256);
	putle16(0x0300);
	putle16(256);
	for (i = 0; i < 256; i++) {
		std::fwrite(pal + 3 * i, 3, 1, stdout);
		std::putchar(0);
	}
}

/* --- PNG: its PLTE chunk, an indexed-colour image ----------------------- */

static const unsigned char Png[8] = {0x89, 'P',  'N',  'G',
                                     '\r', '\n', 0x1A, '\n'};
static unsigned long crc; /* the CRC-32 of the chunk so far */

static void
crcadd(const unsigned char *p, std::size_t n)
{
	std::size_t i;
	int k;

	for (i = 0; i < n; i++) {
		crc ^= p[i];
		for (k = 0; k < 8; k++)
			crc = (crc >> 1) ^ (0xEDB88320UL & (0UL - (crc & 1)));
	}
}

static int
looks_png()
{
	std::size_t i;

	for (i = 0; i < sizeof Png; i++)
		if (i >= nhead || head[i] != Png[i])
			return 0;
	return 1;
}

static unsigned long
be(const unsigned char *p)
{
	return (unsigned long)p[0] << 24 | (unsigned long)p[1] << 16 |
	       (unsigned long)p[2] << 8 | p[3];
}

/*
 * The signature, then chunks: length, type, data, CRC.  IHDR comes first,
 * and its colour type must be 3, indexed; PLTE, before the image data,
 * holds the palette.  Nothing after it is read.
 */
static void
read_png()
{
	unsigned char b[13];
	unsigned long i;
	int first = 1;

	if (!take(b, 8))
		fail("truncated");
	if (!looks_png())
		fail("not a PNG image: no PNG signature");
	for (;;) {
		unsigned long size;

		if (!take(b, 8))
			fail("truncated: no palette (PLTE chunk)");
		size = be(b);
		if (size > 0x7FFFFFFFUL)
			fail("a chunk longer than PNG allows");
		crc = 0xFFFFFFFFUL;
		crcadd(b + 4, 4);
		if (first && (size != 13 || b[4] != 'I' || b[5] != 'H' ||
		              b[6] != 'D' || b[7] != 'R'))
			fail("not a PNG image: IHDR must come first");
		if (b[4] == 'I' && (b[5] == 'D' || b[5] == 'E'))
			fail("no palette before the image data: "
			     "save it in indexed colour");
		if (b[4] == 'P' && b[5] == 'L' && b[6] == 'T' && b[7] == 'E') {
			if (size == 0 || size % 3 != 0 || size > sizeof pal)
				fail("a palette (PLTE) of 1 to 256 colours "
				     "must be a multiple of 3 bytes");
			if (!take(pal, size))
				fail("truncated");
			crcadd(pal, size);
			ncolours = (unsigned)(size / 3);
		} else if (first) {
			if (!take(b, 13))
				fail("truncated");
			crcadd(b, 13);
			if (b[9] != 3)
				fail("not an indexed-colour image: "
				     "save it in indexed colour");
		} else {
			for (i = 0; i < size; i++) {
				int c = next();
				unsigned char u;

				if (c == EOF)
					fail("truncated");
				u = (unsigned char)c;
				crcadd(&u, 1);
			}
		}
		if (!take(b, 4))
			fail("truncated");
		if (be(b) != (crc ^ 0xFFFFFFFFUL))
			fail("a damaged chunk: its CRC does not match");
		if (ncolours > 0)
			return;
		first = 0;
	}
}

/* a chunk of type and n bytes at p, with its length and CRC */
static void
chunk(const char *type, const unsigned char *p, std::size_t n)
{
	unsigned char b[4];
	unsigned long v;
	int i;

	for (i = 0, v = (unsigned long)n; i < 4; i++)
		b[3 - i] = (unsigned char)(v >> (8 * i) & 255);
	std::fwrite(b, 4, 1, stdout);
	crc = 0xFFFFFFFFUL;
	for (i = 0; i < 4; i++) {
		unsigned char u = (unsigned char)type[i];

		crcadd(&u, 1);
	}
	crcadd(p, n);
	std::fwrite(type, 4, 1, stdout);
	std::fwrite(p, n, 1, stdout);
	for (i = 0, v = crc ^ 0xFFFFFFFFUL; i < 4; i++)
		b[3 - i] = (unsigned char)(v >> (8 * i) & 255);
	std::fwrite(b, 4, 1, stdout);
}

/*
 * A 16 by 16 image, 8 bits a pixel in indexed colour, whose PLTE is the
 * palette and whose pixel k, row by row from the top left, is entry k:
 * its image data is one stored (uncompressed) zlib block.
 */
static unsigned char idat[2 + 5 + 16 * 17 + 4];

static void
write_png()
{
	static const unsigned char ihdr[13] = {0,  0, 0, 16, 0, 0, 0,
	                                       16, 8, 3, 0,  0, 0};
	unsigned long a = 1;
	unsigned long b = 0;
	std::size_t i;
	std::size_t at = 0;

	idat[at++] = 0x78; /* deflate, a 32 KiB window */
	idat[at++] = 0x01;
	idat[at++] = 1; /* the last block, stored */
	idat[at++] = 16 * 17 & 255;
	idat[at++] = 16 * 17 >> 8;
	idat[at++] = (16 * 17 ^ 0xFFFF) & 255; /* and its complement */
	idat[at++] = (16 * 17 ^ 0xFFFF) >> 8;
	for (i = 0; i < (std::size_t)16 * 17; i++) {
		/* each row: filter 0, then its 16 entries */
		idat[at++] =
		        (unsigned char)(i % 17 == 0 ? 0
		                                    : i / 17 * 16 + i % 17 - 1);
		a = (a + idat[at - 1]) % 65521;
		b = (b + a) % 65521;
	}
	idat[at++] = (unsigned char)(b >> 8);
	idat[at++] = (unsigned char)(b & 255);
	idat[at++] = (unsigned char)(a >> 8);
	idat[at++] = (unsigned char)(a & 255);
	std::fwrite(Png, sizeof Png, 1, stdout);
	chunk("IHDR", ihdr, sizeof ihdr);
	chunk("PLTE", pal, sizeof pal);
	chunk("IDAT", idat, at);
	chunk("IEND", idat, 0);
}

/* --- the formats -------------------------------------------------------- */

/*
 * One row a format: its name, how its content is known (in this order; a
 * file that matches none is raw), its reader and writer, and whether it
 * is binary (a terminal is refused, and it is written in binary mode) or
 * text (written as text, each line ending as the platform's lines do).
 */
static const struct format {
	const char *name;
	int (*looks)();
	void (*read)();
	void (*write)();
	int binary;
} formats[] = {
        {"png", looks_png, read_png, write_png, 1},
        {"riff", looks_riff, read_riff, write_riff, 1},
        {"gpl", looks_gpl, read_gpl, write_gpl, 0},
        {"txt", looks_txt, read_txt, write_txt, 0},
        {"hex", looks_hex, read_hex, write_hex, 0},
        {"act", looks_act, read_act, write_raw, 1},
        {"raw", NULL, read_raw, write_raw, 1},
};
static const std::size_t nformats = sizeof formats / sizeof formats[0];

/* the format named name, or a fault */
static const struct format *
named(const char *name)
{
	std::size_t i;
	std::size_t j;

	for (i = 0; i < nformats; i++) {
		for (j = 0; name[j] != '\0' && name[j] == formats[i].name[j];
		     j++)
			;
		if (name[j] == '\0' && formats[i].name[j] == '\0')
			return formats + i;
	}
	std::fprintf(stderr, "palconv: unknown format '%s': %s\n", name,
	             Formats);
	std::fflush(stderr);
	std::exit(1);
}

/* the option at argv[*i], -X VALUE or -XVALUE */
static const char *
value(int argc, char *argv[], int *i)
{
	if (argv[*i][2] != '\0')
		return argv[*i] + 2;
	if (*i + 1 >= argc)
		usage("a value is missing after ", argv[*i]);
	return argv[++*i];
}

int
main(int argc, char *argv[])
{
	const struct format *to = NULL;
	const struct format *from = NULL;
	int i;
	int c;
	std::size_t f;

	if (argc < 2)
		usage(NULL, NULL);
	for (i = 1; i < argc && path == NULL; i++) {
		const char *a = argv[i];

		if (a[0] != '-' || a[1] == '\0') {
			path = a;
		} else if (a[1] == '-' && a[2] == '\0') {
			if (i + 1 < argc)
				path = argv[++i];
		} else if ((a[1] == 'h' && a[2] == '\0') ||
		           (a[1] == '-' && after(a + 2, "help") != NULL &&
		            a[6] == '\0')) {
			std::printf("%s  FORMAT: %s\n", Usage, Formats);
			std::exit(0);
		} else if (a[1] == 't') {
			to = named(value(argc, argv, &i));
		} else if (a[1] == 'f') {
			from = named(value(argc, argv, &i));
		} else if (a[1] == 'k') {
			const char *k = value(argc, argv, &i);

			for (; *k >= '0' && *k <= '9' && kth < 100000000UL; k++)
				kth = kth * 10 + (unsigned long)(*k - '0');
			if (*k != '\0' || k == argv[i])
				usage("-k takes a number from 0, not ",
				      argv[i]);
			given_k = 1;
		} else {
			usage("unknown option ", a);
		}
	}
	if (to == NULL)
		usage("-t FORMAT is missing", NULL);
	if (path == NULL)
		usage("FILE is missing", NULL);
	if (i < argc)
		usage("one FILE only, not also ", argv[i]);
	if (to->binary && terminal_stdout()) {
		std::fputs("palconv: will not write a binary palette to a "
		           "terminal.\n",
		           stderr);
		std::fflush(stderr);
		std::exit(1);
	}

	/* binary: line ends and ^Z are the formats' own business */
	in = std::fopen(path, "rb");
	if (in == NULL) {
		std::fprintf(stderr, "Unable to open palette file: '%s'\n",
		             path);
		std::fflush(stderr);
		std::exit(1);
	}

	/* the format, by content unless -f says */
	while (nhead < sizeof head && (c = std::getc(in)) != EOF)
		head[nhead++] = (unsigned char)c;
	if (std::ferror(in))
		fail("unable to read it");
	if (headline("Tessimar Palette File"))
		fail("Tessimar palette text: untesspal reads it");
	for (f = 0; from == NULL; f++)
		if (formats[f].looks == NULL || formats[f].looks()) {
			from = formats + f;
			sniffed = 1;
		}
	if (given_k && from != formats + nformats - 1)
		fail("-k picks a palette of a raw lump: this is not raw");
	from->read();
	std::fclose(in);

	if (to->binary)
		binary_stdout();
	to->write();
	/* a full disk or a closed stdout must not pass for a conversion */
	if (std::fflush(stdout) == EOF || std::ferror(stdout)) {
		std::fputs("Unable to write the palette.\n", stderr);
		std::fflush(stderr);
		std::exit(1);
	}
	std::exit(0);
}
