/* SPDX-License-Identifier: MIT */
/*
 * untesspal - convert Tessimar palette text back to a raw 256-colour palette
 *
 * usage: untesspal palette-text-file > out.raw
 *
 * The input is the text tesspal writes: the lines "Tessimar Palette File",
 * "0100" and "256", then 256 lines of three decimal numbers from 0 to 255.
 * The output is the 768 raw bytes, three per entry, in one write once the
 * whole text has been read and checked: a text with a fault gives one
 * "file:line:" message and nothing on standard output.
 *
 * The text is read a byte at a time, in binary mode, so that the same
 * bytes read the same way on every system and any line length needs no
 * buffer.  Accepted besides tesspal's own text: CR LF line ends, a last
 * line with no line end, one UTF-8 byte order mark at the start, spaces
 * and tabs at the start and end of a line and between numbers, leading
 * zeros, a fourth number from 0 to 255 on an entry line (alpha, which a
 * raw palette has no room for, so it is dropped), and blank lines after
 * the last entry.
 *
 * Raw bytes on a terminal would be garbage, and could drive it: a
 * terminal on standard output is refused.
 */
#include <cstdio>
#include <cstdlib>

/*
 * The two things standard C++ cannot do: put stdout in binary mode, so
 * that a 0x0A byte gains no CR on Windows and DOS, and tell whether stdout
 * is a terminal.  On Windows a console is what GetConsoleMode accepts,
 * since _isatty is true for NUL as well.  On DOS isatty is true for NUL
 * too, so there is no check there.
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
#include <fcntl.h>
#include <io.h>
#define binary_stdout() ((void)setmode(fileno(stdout), O_BINARY))
#define terminal_stdout() 0
#else
#include <unistd.h>
#define binary_stdout() ((void)0)
#define terminal_stdout() isatty(STDOUT_FILENO)
#endif

static unsigned char pal[768];

static const char Header1[] = "Tessimar Palette File";
static const char Header2[] = "0100";
static const char Bom[] = "\xEF\xBB\xBF";

int
main(int argc, char *argv[])
{
	std::FILE *in;
	const char *bad;        /* what is wrong with a line, if anything */
	unsigned long line = 1; /* the line being read, 1-based */
	unsigned long gap = 0;  /* the first blank line among the entries */
	unsigned entries = 0;   /* entry lines read */
	std::size_t bom = 0;    /* bytes of the byte order mark read */
	unsigned v = 0;         /* the last number read; 1000 up stays there */
	int any = 0;            /* whether the line holds any byte */
	int c = 0;              /* the last byte read, EOF once the text ends */

	if (argc < 2) {
		std::fputs("Usage: untesspal <palette-text-file>\n", stderr);
		std::fflush(stderr);
		std::exit(1);
	}
	if (terminal_stdout()) {
		std::fputs("Will not write a raw palette to a terminal.\n",
		           stderr);
		std::fflush(stderr);
		std::exit(1);
	}
	binary_stdout();

	/* binary: a CR is judged here, and ^Z is no end of file */
	in = std::fopen(argv[1], "rb");
	if (in == NULL) {
		std::fprintf(stderr, "Unable to open palette text file: '%s'\n",
		             argv[1]);
		std::fflush(stderr);
		std::exit(1);
	}

	for (;;) {
		/* one line: the bytes up to LF or the end of the text */
		const char *want = line == 1   ? Header1
		                   : line == 2 ? Header2
		                               : NULL;
		std::size_t got = 0;  /* bytes of the header matched */
		unsigned numbers = 0; /* numbers on the line, at most 5 */
		int innum = 0;        /* whether a number is being read */
		int cr = 0;           /* whether a CR was read */
		int stray = 0;        /* whether a byte is out of place */

		any = 0;
		/* past the end, a missing header line reads as empty */
		while (c != EOF && (c = std::getc(in)) != EOF && c != '\n') {
			any = 1;
			if (bom < 3) {
				if (c == (unsigned char)Bom[bom]) {
					bom++;
					continue;
				}
				/* part of a byte order mark is no header */
				stray = bom > 0;
				bom = 3;
			}
			if (cr) /* a CR that does not end the line */
				stray = 1;
			if (c == '\r') {
				cr = 1;
				innum = 0;
			} else if (want != NULL) {
				if ((c == ' ' || c == '\t') &&
				    (got == 0 || want[got] == '\0'))
					; /* blanks around the header */
				else if (want[got] != '\0' &&
				         want[got] == (char)c)
					got++;
				else
					stray = 1;
			} else if (c == ' ' || c == '\t') {
				innum = 0;
			} else if (c >= '0' && c <= '9') {
				if (!innum && numbers < 5)
					numbers++;
				if (!innum)
					v = 0;
				innum = 1;
				if (v < 1000)
					v = v * 10 + (unsigned)(c - '0');
				if (line > 3 && v > 255)
					stray = 1;
				if (line > 3 && entries < 256 && numbers <= 3)
					pal[3 * entries + numbers - 1] =
					        (unsigned char)v;
			} else {
				stray = 1;
			}
		}
		bom = 3;
		if (c == EOF && std::ferror(in)) {
			std::fclose(in);
			std::fputs("Unable to read palette text.\n", stderr);
			std::fflush(stderr);
			std::exit(1);
		}
		if (c == EOF && !any && line > 3)
			break; /* the text ended with its last line end */

		/* the line, judged by where it stands */
		bad = NULL;
		if (line <= 2 && (stray || want[got] != '\0')) {
			bad = line == 1 ? "not Tessimar palette text"
			                : "unknown version: expected 0100";
		} else if (line == 3 && (stray || numbers != 1 || v != 256)) {
			bad = "the count must be 256";
		} else if (line > 3 && entries < 256) {
			if (!stray && numbers == 0) {
				if (gap == 0)
					gap = line;
			} else if (stray || numbers < 3 || numbers > 4 ||
			           gap != 0) {
				/* entries stand on consecutive lines */
				if (gap != 0)
					line = gap;
				bad = "expected three numbers from 0 to 255";
			} else {
				entries++;
			}
		} else if (line > 3 && (stray || numbers > 0)) {
			bad = "more than 256 entries";
		}
		if (bad != NULL) {
			std::fclose(in);
			std::fprintf(stderr, "%s:%lu: %s\n", argv[1], line,
			             bad);
			std::fflush(stderr);
			std::exit(1);
		}
		if (c == EOF && line >= 3)
			break;
		/* the last line number stays the last */
		// cppcheck-suppress knownConditionTrueFalse
		if (line + 1 != 0)
			line++;
	}

	if (entries < 256) {
		std::fclose(in);
		/* where the next entry should have stood */
		if (gap == 0)
			gap = any ? line + 1 : line;
		std::fprintf(stderr,
		             "%s:%lu: the text ends after %u of 256 entries\n",
		             argv[1], gap, entries);
		std::fflush(stderr);
		std::exit(1);
	}

	/* a full disk or a closed stdout must not pass for a conversion */
	if (std::fwrite(pal, sizeof pal, 1, stdout) != 1 ||
	    std::fflush(stdout) == EOF || std::ferror(stdout)) {
		std::fclose(in);
		std::fputs("Unable to write raw palette.\n", stderr);
		std::fflush(stderr);
		std::exit(1);
	}

	std::fclose(in);
	std::exit(0);
}
