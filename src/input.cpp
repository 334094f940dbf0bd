/* SPDX-License-Identifier: MIT */
/*
 * The input: a file, or standard input, read through a buffer of our own
 * (getc takes a lock a byte), whose first fill is the head that the
 * format is found by; text lines; and the messages that name the input.
 */
#include <cstdio>
#include <cstdlib>

#include "palconv.h"

const char *path;
unsigned long line;
char text[1024];
int longer;

static std::FILE *in;
/* Headsize bytes, allocated by the first input: the 16-bit DOS build has
   64 KiB for all its static data */
static unsigned char *buf;
static std::size_t nbuf;   /* bytes in buf */
static std::size_t at;     /* the next to give */
static int ended;          /* whether the input has no more to give */
static int broken;         /* whether reading it failed */
static int repeat;         /* whether readline() gives its line again */
static int said;           /* whether the input's one message is out */
static unsigned long done; /* bytes given before buf */

/* the head's buffer, at exit, whichever exit it is */
static void
drop()
{
	std::free(buf);
}

static void
fill()
{
	done += (unsigned long)nbuf;
	at = 0;
	nbuf = 0;
	if (ended)
		return;
	/* fread reads until it has them all, a pipe's included, or the end */
	nbuf = std::fread(buf, 1, Headsize, in);
	if (nbuf < Headsize) {
		ended = 1;
		broken = std::ferror(in) != 0;
	}
}

int
begin(std::FILE *f, const char *name)
{
	in = f;
	path = name;
	/* read straight into buf: a buffer of the C library's own would cost
	   a call to find the file's block size, and a copy */
	std::setvbuf(f, NULL, _IONBF, 0);
	nbuf = at = 0;
	done = 0;
	ended = broken = repeat = said = 0;
	line = 0;
	longer = 0;
	text[0] = '\0';
	if (buf == NULL) {
		buf = static_cast<unsigned char *>(std::malloc(Headsize));
		if (buf != NULL && std::atexit(drop) != 0) {
			std::free(buf);
			buf = NULL;
		}
	}
	if (buf == NULL)
		return fail("no memory to read it");
	fill();
	done = 0;
	return !broken;
}

const unsigned char *
head(std::size_t *n)
{
	*n = nbuf;
	return buf;
}

int
unreadable()
{
	return broken;
}

unsigned long
input_size()
{
	long n;

	/* a file's by a seek to its end, not read: a lump of raw palettes
	   may be gigabytes; else, as of a pipe, read to the end */
	if (std::fseek(in, 0, SEEK_END) == 0 && (n = std::ftell(in)) >= 0)
		return (unsigned long)n;
	(void)pass((unsigned long)-1);
	return consumed();
}

unsigned long
consumed()
{
	return done + (unsigned long)at;
}

int
next()
{
	if (at == nbuf) {
		fill();
		if (nbuf == 0)
			return EOF;
	}
	return buf[at++];
}

int
take(unsigned char *p, std::size_t n)
{
	while (n > 0) {
		std::size_t part;
		std::size_t i;

		if (at == nbuf) {
			fill();
			if (nbuf == 0)
				return 0;
		}
		part = nbuf - at < n ? nbuf - at : n;
		for (i = 0; i < part; i++)
			p[i] = buf[at + i];
		at += part;
		p += part;
		n -= part;
	}
	return 1;
}

int
pass(unsigned long n)
{
	while (n > 0) {
		unsigned long part;

		if (at == nbuf) {
			fill();
			if (nbuf == 0)
				return 0;
		}
		part = nbuf - at < n ? (unsigned long)(nbuf - at) : n;
		at += (std::size_t)part;
		n -= part;
	}
	return 1;
}

unsigned long
le(const unsigned char *p, int n)
{
	unsigned long v = 0;

	while (n-- > 0)
		v = v << 8 | p[n];
	return v;
}

unsigned long
be(const unsigned char *p, int n)
{
	unsigned long v = 0;
	int i;

	for (i = 0; i < n; i++)
		v = v << 8 | p[i];
	return v;
}

/* --- text lines ----------------------------------------------------------- */

int
readline()
{
	std::size_t len = 0; /* the line's length, as kept */
	int c;

	if (repeat) {
		repeat = 0;
		return 1;
	}
	longer = 0;
	c = next();
	if (++line == 1 && c == 0xEF) {
		if (next() != 0xBB || next() != 0xBF) {
			fault("a broken byte order mark");
			return -1;
		}
		c = next();
	}
	if (c == EOF) {
		text[0] = '\0';
		if (broken) {
			fault("unable to read it");
			return -1;
		}
		return 0;
	}
	for (; c != EOF && c != '\n'; c = next()) {
		if ((c < 32 && c != '\t' && c != '\r') || c == 127) {
			char what[64];

			std::sprintf(what,
			             "a control byte (0x%02X) in the text",
			             (unsigned)c);
			fault(what);
			return -1;
		}
		if (len < sizeof text - 1)
			text[len++] = (char)c;
		else
			longer = 1;
	}
	if (len > 0 && text[len - 1] == '\r' && !longer)
		len--;
	text[len] = '\0';
	if (c == EOF && broken) {
		fault("unable to read it");
		return -1;
	}
	return 1;
}

void
again()
{
	repeat = 1;
}

int
blank(char c)
{
	return c == ' ' || c == '\t';
}

const char *
skip(const char *p)
{
	while (blank(*p))
		p++;
	return p;
}

int
empty(const char *p)
{
	return *skip(p) == '\0';
}

const char *
after(const char *p, const char *want)
{
	while (*want != '\0')
		if (*p++ != *want++)
			return NULL;
	return p;
}

int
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

int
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

/* --- messages ------------------------------------------------------------- */

/*
 * An input has one message: the first fault found, where it is found;
 * those it leads to (a stream that ends because its chunk is damaged)
 * say nothing more.  Each message is flushed as it is written: a C
 * runtime may buffer stderr in full when it is not a console (Windows'
 * does), and a message must not wait for the flush at exit, nor come out
 * in pieces.
 */
void
putname(std::FILE *f, const char *s)
{
	for (; *s != '\0'; s++) {
		unsigned c = (unsigned char)*s;

		if (c == '\n')
			std::fputs("\\n", f);
		else if (c == '\r')
			std::fputs("\\r", f);
		else if (c == '\t')
			std::fputs("\\t", f);
		else if (c < 32 || c == 127)
			std::fprintf(f, "\\x%02X", c);
		else
			std::putc((int)c, f);
	}
}

int
fail(const char *what)
{
	if (said)
		return 0;
	said = 1;
	putname(stderr, path);
	std::fprintf(stderr, ": %s\n", broken ? "unable to read it" : what);
	std::fflush(stderr);
	return 0;
}

int
fault(const char *what)
{
	if (broken || said)
		return fail(what);
	said = 1;
	putname(stderr, path);
	std::fprintf(stderr, ":%lu: %s\n", line, what);
	std::fflush(stderr);
	return 0;
}

void
commas(std::FILE *f, unsigned long n)
{
	if (n >= 1000) {
		commas(f, n / 1000);
		std::fprintf(f, ",%03lu", n % 1000);
	} else {
		std::fprintf(f, "%lu", n);
	}
}

int
failn(const char *before, unsigned long n, const char *after_n)
{
	if (broken || said)
		return fail(before);
	said = 1;
	putname(stderr, path);
	std::fprintf(stderr, ": %s", before);
	commas(stderr, n);
	std::fprintf(stderr, "%s\n", after_n);
	std::fflush(stderr);
	return 0;
}
