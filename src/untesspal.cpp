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
 * too: there stdout's device word tells, in which bit 7 means a device
 * and bit 1 then console output (for a file the low bits are its drive,
 * so bit 1 alone means nothing).  The console has both; NUL has only bit 7.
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

static unsigned char pal[768];

static const char Header1[] = "Tessimar Palette File";
static const char Header2[] = "0100";
static const char Bom[] = "\xEF\xBB\xBF";

static std::FILE *in;      /* the text */
static const char *path;   /* its name, as typed */
static unsigned long line; /* the line last read, from 1; the last stays */
static int c;              /* the last byte read, EOF once the text ends */
static unsigned n;         /* the numbers on that line; counting stops at 5 */
static unsigned num[3];    /* the first three of them */
static unsigned top;       /* the largest of them; 1000 and up stays there */

/* A fault in the text, at line at: one message, status 1. */
static void
fault(unsigned long at, const char *what)
{
	std::fclose(in);
	std::fprintf(stderr, "%s:%lu: %s\n", path, at, what);
	std::fflush(stderr);
	std::exit(1);
}

/*
 * Whatever stands before line 1: nothing, or a whole UTF-8 byte order mark,
 * as Notepad writes.  The first byte that is not part of the mark is left
 * for line 1.  Returns 0 for part of a mark.
 */
static int
bom()
{
	std::size_t i;

	for (i = 0; i < 3; i++) {
		c = std::getc(in);
		if (c != (unsigned char)Bom[i]) {
			if (c != EOF)
				(void)std::ungetc(c, in);
			return i == 0;
		}
	}
	return 1;
}

/*
 * Reads the next line, the bytes up to LF or the end of the text, and says
 * what it held: -1 if the text had ended before it, 0 if a byte stands out
 * of place, else 1.  With want, a header, the line must be that header,
 * with spaces and tabs around it at most.  Without, it may hold numbers,
 * spaces and tabs, and n, num and top tell its numbers.  A CR may only end
 * a line.  A read error ends the run.
 */
static int
readline(const char *want)
{
	std::size_t got = 0; /* bytes of want matched */
	unsigned v = 0;      /* the number being read */
	int any = 0;         /* whether the line holds any byte */
	int cr = 0;          /* whether a CR was read */
	int stray = 0;       /* whether a byte is out of place */
	int innum = 0;       /* whether a number is being read */

	/* the last line number stays the last */
	// cppcheck-suppress knownConditionTrueFalse
	if (line + 1 != 0)
		line++;
	n = top = 0;
	while (c != EOF && (c = std::getc(in)) != EOF && c != '\n') {
		any = 1;
		if (cr) /* a CR before the end of the line */
			stray = 1;
		if (c == '\r') {
			cr = 1;
			innum = 0;
		} else if (want != NULL) {
			if ((c == ' ' || c == '\t') &&
			    (got == 0 || want[got] == '\0'))
				; /* blanks around the header */
			else if (want[got] != '\0' && want[got] == (char)c)
				got++;
			else
				stray = 1;
		} else if (c == ' ' || c == '\t') {
			innum = 0;
		} else if (c >= '0' && c <= '9') {
			if (!innum && n < 5)
				n++;
			if (!innum)
				v = 0;
			innum = 1;
			if (v < 1000)
				v = v * 10 + (unsigned)(c - '0');
			if (n <= 3)
				num[n - 1] = v;
			if (v > top)
				top = v;
		} else {
			stray = 1;
		}
	}
	if (c == EOF && std::ferror(in)) {
		std::fclose(in);
		std::fputs("Unable to read palette text.\n", stderr);
		std::fflush(stderr);
		std::exit(1);
	}
	if (c == EOF && !any)
		return -1;
	return !stray && (want == NULL || want[got] == '\0');
}

int
// cppcheck-suppress constParameter
main(int argc, char *argv[])
{
	std::size_t i; /* where the next entry goes in pal */
	int r;         /* what the line held, as readline says */
	int whole;     /* whether a byte order mark was whole */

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
	path = argv[1];
	in = std::fopen(path, "rb");
	if (in == NULL) {
		std::fprintf(stderr, "Unable to open palette text file: '%s'\n",
		             path);
		std::fflush(stderr);
		std::exit(1);
	}

	/* line 1: the header, after a byte order mark if one stands there */
	whole = bom();
	if (readline(Header1) != 1 || !whole)
		fault(line, "not Tessimar palette text");
	/* line 2: the version */
	if (readline(Header2) != 1)
		fault(line, "unknown version: expected 0100");
	/* line 3: the count, one number, 256 */
	if (readline(NULL) != 1 || n != 1 || top != 256)
		fault(line, "the count must be 256");

	/* the entries: three numbers from 0 to 255 each, alpha a fourth */
	for (i = 0; i < sizeof pal; i += 3) {
		unsigned long at; /* where this entry stands */

		r = readline(NULL);
		at = line;
		/* blank lines among the entries may only end the text */
		while (r == 1 && n == 0)
			r = readline(NULL);
		if (r == -1) {
			std::fclose(in);
			std::fprintf(stderr,
			             "%s:%lu: the text ends after %u of 256 "
			             "entries\n",
			             path, at, (unsigned)(i / 3));
			std::fflush(stderr);
			std::exit(1);
		}
		if (r != 1 || at != line || n < 3 || n > 4 || top > 255)
			fault(at, "expected three numbers from 0 to 255");
		pal[i] = (unsigned char)num[0];
		pal[i + 1] = (unsigned char)num[1];
		pal[i + 2] = (unsigned char)num[2];
	}

	/* after them, blank lines at most */
	while ((r = readline(NULL)) != -1)
		if (r != 1 || n > 0)
			fault(line, "more than 256 entries");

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
