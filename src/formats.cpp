/* SPDX-License-Identifier: MIT */
/*
 * palconv's formats, a row each, and how the input's format is found by
 * its content: a signature, or a text's first line that is neither blank
 * nor a comment.  Beside them, the signatures of the files people bring
 * that hold no palette palconv reads, so that each is refused by what it
 * is rather than read as a raw palette.
 */
#include <cstdio>

#include "palconv.h"

/*
 * In the order they are looked for; raw, first, has no signature, and
 * takes a binary file that none of the others takes.  A binary format's
 * output is refused on a terminal and written in binary mode; a text
 * format's is written as text, each line ending as the platform's do.
 */
const struct format formats[] = {
        {"raw", ".raw", NULL, read_raw, write_raw, 1},
        {"act", ".act", NULL, read_act, write_act, 1},
        {"gpl", ".gpl", NULL, read_gpl, write_gpl, 0},
        {"hex", ".hex", NULL, read_hex, write_hex, 0},
        {"txt", ".txt", NULL, read_txt, write_txt, 0},
        {"riff", "-riff.pal", looks_riff, read_riff, write_riff, 1},
        {"png", ".png", looks_png, read_png, write_png, 1},
        /* before ACO, whose first bytes a sprite's size may spell */
        {"aseprite", ".aseprite", looks_aseprite, read_aseprite, NULL, 1},
        {"aco", ".aco", looks_aco, read_aco, write_aco, 1},
        {"ase", ".ase", looks_ase, read_ase, write_ase, 1},
        {"gif", ".gif", looks_gif, read_gif, NULL, 1},
        {"bmp", ".bmp", looks_bmp, read_bmp, NULL, 1},
        {"pcx", ".pcx", looks_pcx, read_pcx, NULL, 1},
        /* last: its header is its only sign */
        {"tga", ".tga", looks_tga, read_tga, NULL, 1},
};
const std::size_t nformats = sizeof formats / sizeof formats[0];

/* the format named name, or NULL */
const struct format *
format_named(const char *name)
{
	std::size_t i;

	for (i = 0; i < nformats; i++) {
		const char *a = name;
		const char *b = formats[i].name;

		while (*a != '\0' && *a == *b) {
			a++;
			b++;
		}
		if (*a == '\0' && *b == '\0')
			return formats + i;
	}
	return NULL;
}

/* --- what is no palette --------------------------------------------------- */

/*
 * Files that hold no palette palconv reads, by a signature of four bytes
 * or more at offset at (a NUL in sig stands for itself: len says how
 * long it is), with what each is and what to do.
 */
enum { Image, Archive, Other, Utf16 };
static const struct {
	unsigned at;
	const char *sig;
	unsigned len;
	const char *what;
	int kind;
} Others[] = {
        {0, "II*\0", 4, "a TIFF image", Image},
        {0, "MM\0*", 4, "a TIFF image", Image},
        {0, "8BPS", 4, "a Photoshop image", Image},
        {0, "qoif", 4, "a QOI image", Image},
        {0, "gimp xcf", 8, "a GIMP image", Image},
        {0, "\0\0\0\014JXL \r\n\207\n", 12, "a JPEG XL image", Image},
        {4, "ftypavif", 8, "an AVIF image", Image},
        {4, "ftypheic", 8, "a HEIF image", Image},
        {4, "ftypheix", 8, "a HEIF image", Image},
        {4, "ftypmif1", 8, "a HEIF image", Image},
        {4, "ftyp", 4, "an MP4 or QuickTime file", Other},
        {8, "WEBP", 4, "a WebP image", Image},
        {8, "WAVE", 4, "a WAV sound", Other},
        {8, "AVI ", 4, "an AVI video", Other},
        {8, "ILBM", 4, "an IFF image", Image},
        {8, "PBM ", 4, "an IFF image", Image},
        {0, "8BCB", 4, "an Adobe colour book", Other},
        {0, "PK\003\004", 4, "a ZIP archive", Archive},
        {0, "PK\005\006", 4, "a ZIP archive", Archive},
        {0, "PK\007\010", 4, "a ZIP archive", Archive},
        {0, "7z\274\257\047\034", 6, "a 7-Zip archive", Archive},
        {0, "Rar!\032\007", 6, "a RAR archive", Archive},
        {0,
         "\375"
         "7zXZ\0",
         6, "an xz file", Archive},
        {0, "\050\265\057\375", 4, "a Zstandard file", Archive},
        {0, "%PDF", 4, "a PDF document", Other},
        {0, "%!PS", 4, "a PostScript document", Other},
        {0, "\177ELF", 4, "a program", Other},
        {0, "OggS", 4, "an Ogg file", Other},
        {0, "fLaC", 4, "a FLAC sound", Other},
        {0, "MThd", 4, "a MIDI file", Other},
        {0, "SQLite format 3", 16, "an SQLite database", Other},
};

/* what to do with each kind */
static const char *const Todo[] = {
        "palconv reads the palettes of GIF, BMP, PCX, TGA and PNG images",
        "unpack it, and give palconv the palettes in it", "not a palette",
        "save it as UTF-8, which palconv reads"};

/*
 * Whether a file whose head is n bytes may be a raw palette by its size:
 * 768 bytes (3N with -n N, to 256), or a whole number of them, or the 772
 * of a colour table with its count.  A longer file's size is not known yet:
 * read_raw() checks it at its end.
 */
int
raw_sized(std::size_t n)
{
	std::size_t size;

	/* a raw palette is 256 colours at most */
	if (keep > Most)
		return 0;
	size = 3 * (std::size_t)(keep != 0 ? keep : 256);
	return n >= Headsize || (n > 0 && n % size == 0) ||
	       (keep == 0 && n == 772);
}

/* whether the head holds sig at offset at */
static int
holds(const unsigned char *h, std::size_t n, unsigned at, const char *sig,
      unsigned len)
{
	unsigned i;

	if (n < at + len)
		return 0;
	for (i = 0; i < len; i++)
		if (h[at + i] != (unsigned char)sig[i])
			return 0;
	return 1;
}

/* whether c is a character of a text in ASCII */
static int
ascii(unsigned c)
{
	return (c >= 32 && c < 127) || c == '\t' || c == '\r' || c == '\n';
}

/*
 * Whether the head, from byte from, is text of ASCII characters in units
 * of size bytes, each with its character at byte at and NULs in the
 * others: a text in UTF-16 (size 2) or UTF-32 (size 4), little-endian
 * (at 0) or big-endian (at size - 1).  Eight characters, or as many as
 * a shorter head holds, and at least two.
 */
static int
units(const unsigned char *h, std::size_t n, std::size_t from, std::size_t size,
      std::size_t at)
{
	std::size_t i;

	if (n > from + 8 * size)
		n = from + 8 * size;
	if (n < from + 2 * size)
		return 0;
	n -= (n - from) % size;
	for (i = from; i < n; i++)
		if ((i - from) % size == at ? !ascii(h[i]) : h[i] != 0)
			return 0;
	return 1;
}

/* "a text in UTF-16" or "UTF-32", with a byte order mark or none; or
   NULL */
static const char *
wide(const unsigned char *h, std::size_t n)
{
	if ((holds(h, n, 0, "\377\376\0\0", 4) && units(h, n, 4, 4, 0)) ||
	    (holds(h, n, 0, "\0\0\376\377", 4) && units(h, n, 4, 4, 3)) ||
	    units(h, n, 0, 4, 0) || units(h, n, 0, 4, 3))
		return "a text in UTF-32";
	if ((holds(h, n, 0, "\377\376", 2) && units(h, n, 2, 2, 0)) ||
	    (holds(h, n, 0, "\376\377", 2) && units(h, n, 2, 2, 1)) ||
	    units(h, n, 0, 2, 0) || units(h, n, 0, 2, 1))
		return "a text in UTF-16";
	return NULL;
}

/* what the head is, of the files above, or NULL; kind says what kind */
static const char *
other(const unsigned char *h, std::size_t n, int *kind)
{
	const char *what;
	std::size_t i;

	*kind = Image;
	/* JPEG: the start of the image, then a marker */
	if (n >= 4 && h[0] == 0xFF && h[1] == 0xD8 && h[2] == 0xFF &&
	    h[3] >= 0xC0)
		return "a JPEG image";
	/* gzip and bzip2: three bytes, and a fourth that is their method's */
	*kind = Archive;
	if (n >= 4 && h[0] == 0x1F && h[1] == 0x8B && h[2] == 8 && h[3] < 32)
		return "a gzip file";
	if (n >= 4 && h[0] == 'B' && h[1] == 'Z' && h[2] == 'h' &&
	    h[3] >= '1' && h[3] <= '9')
		return "a bzip2 file";
	/* text in UTF-16 or UTF-32, as Windows' Notepad saves "Unicode" */
	*kind = Utf16;
	what = wide(h, n);
	if (what != NULL)
		return what;
	for (i = 0; i < sizeof Others / sizeof Others[0]; i++)
		if (holds(h, n, Others[i].at, Others[i].sig, Others[i].len)) {
			*kind = Others[i].kind;
			return Others[i].what;
		}
	return NULL;
}

/* --- text ----------------------------------------------------------------- */

/*
 * Whether the head is text: its first 64 bytes hold no control byte but
 * tab, CR and LF, as a raw palette's all but never do.  A byte that is
 * not UTF-8 is Windows' Latin-1, as a text saved there has it; but a
 * file of a raw palette's size must be UTF-8 (a character cut at the end
 * of the 64 bytes included), since a light palette's bytes are all of
 * them over 31.
 */
static int
texty(const unsigned char *h, std::size_t n)
{
	int utf8 = raw_sized(n);
	std::size_t i;

	if (n > 64)
		n = 64;
	for (i = 0; i < n; i++) {
		unsigned c = h[i];
		std::size_t more = c < 0x80   ? 0
		                   : c < 0xC2 ? 9
		                   : c < 0xE0 ? 1
		                   : c < 0xF0 ? 2
		                   : c < 0xF5 ? 3
		                              : 9;

		if ((c < 32 && c != '\t' && c != '\r' && c != '\n') || c == 127)
			return 0;
		if (!utf8)
			continue;
		if (more == 9)
			return 0;
		for (; more > 0 && ++i < n; more--)
			if ((h[i] & 0xC0) != 0x80)
				return 0;
	}
	return n > 0;
}

/* whether line 1 of the head is want, after a byte order mark and blanks,
   with blanks and a CR after it or not */
static int
headline(const unsigned char *h, std::size_t n, const char *want)
{
	std::size_t i = 0;
	std::size_t j;

	if (n >= 3 && h[0] == 0xEF && h[1] == 0xBB && h[2] == 0xBF)
		i = 3;
	while (i < n && (h[i] == ' ' || h[i] == '\t'))
		i++;
	for (j = 0; want[j] != '\0'; j++, i++)
		if (i >= n || h[i] != (unsigned char)want[j])
			return 0;
	while (i < n && (h[i] == ' ' || h[i] == '\t' || h[i] == '\r'))
		i++;
	return i == n || h[i] == '\n';
}

/*
 * The text format, by the first line that is neither blank nor a comment
 * (Paint.NET's ; lines), within the first 64 KiB: GIMP Palette, a colour
 * of eight hex digits (Paint.NET's AARRGGBB) or of six, # before them or
 * not (a hex list).  That line is read again by the format's reader.
 */
static const struct format *
textformat()
{
	unsigned char v[4];
	int r;

	while ((r = readline()) > 0) {
		const char *p = skip(text);

		if (*p == '\0' || *p == ';') {
			/* read past, the palette's name kept */
			if (*p == ';')
				txt_comment(p);
			if (consumed() > 65536UL)
				break;
			continue;
		}
		again();
		if (after(p, "GIMP Palette") != NULL && empty(p + 12))
			return format_named("gpl");
		if (!longer && hexbytes(p, 8, v) && empty(p + 8))
			return format_named("txt");
		if (*p == '#')
			p++;
		if (!longer && hexbytes(p, 6, v) && empty(p + 6))
			return format_named("hex");
		fault("a text, not a GIMP, Paint.NET or hex palette");
		return NULL;
	}
	if (r == 0)
		fault("no colours");
	else if (r > 0)
		fault("no colour in the first 64 KiB of the text");
	return NULL;
}

/* --- finding the format --------------------------------------------------- */

/*
 * The input's format by its content, or NULL, with a message, for a file
 * that is none of them: Tessimar palette text, a file of another kind,
 * or a text of no palette format.  A file that starts with a format's
 * own first line or signature is that format, and its reader's faults
 * are the verdict on it.  A binary file that is none of them is a raw
 * palette, which read_raw() takes only at a raw palette's size.
 */
const struct format *
sniff()
{
	std::size_t n;
	const unsigned char *h = head(&n);
	const char *what;
	int kind;
	std::size_t i;

	if (headline(h, n, "Tessimar Palette File")) {
		fail("Tessimar palette text: untesspal reads it");
		return NULL;
	}
	for (i = 0; i < nformats; i++)
		if (formats[i].looks != NULL && formats[i].looks(h, n))
			return formats + i;
	what = other(h, n, &kind);
	if (what != NULL) {
		char message[160];

		std::sprintf(message, "%s: %s", what, Todo[kind]);
		fail(message);
		return NULL;
	}
	/* the text formats' first lines, whatever bytes follow them */
	if (headline(h, n, "GIMP Palette"))
		return format_named("gpl");
	if (headline(h, n, ";paint.net Palette File"))
		return format_named("txt");
	if (texty(h, n))
		return textformat();
	return formats;
}
