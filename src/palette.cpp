/* SPDX-License-Identifier: MIT */
/*
 * The palette as palconv holds it: its colours, their names and its own
 * name, filled by a reader a colour at a time; and what the writers share.
 */
#include <cstdio>
#include <cstdlib>

#include "palconv.h"

struct palette pal;
unsigned keep;
unsigned long total;
int counting;

static char spare[Namesize]; /* the name of a colour past those kept */
static unsigned room;        /* the colours pal.rgba and pal.name hold */
static std::size_t pool;     /* the bytes pal.names holds */
static std::size_t used;     /* the bytes of names kept, byte 0 among them */

unsigned
holds()
{
	std::size_t each = sizeof *pal.rgba;
	std::size_t most;

	/* the larger of a colour's entries, in pal.rgba and in pal.name */
	if (sizeof *pal.name > each)
		each = sizeof *pal.name;
	most = (std::size_t)-1 / each;
	/* fewer than Limit where a size_t is 16 bits */
	// cppcheck-suppress knownConditionTrueFalse
	return most < (std::size_t)Limit ? (unsigned)most : (unsigned)Limit;
}

static void
unhold()
{
	std::free(pal.rgba);
	std::free(pal.name);
	std::free(pal.names);
}

int
hold()
{
	room = Most;
	pool = 1024;
	pal.rgba = static_cast<unsigned char(*)[4]>(
	        std::malloc(room * sizeof *pal.rgba));
	pal.name = static_cast<std::size_t *>(
	        std::malloc(room * sizeof *pal.name));
	pal.names = static_cast<char *>(std::malloc(pool));
	if (std::atexit(unhold) != 0 || pal.rgba == NULL || pal.name == NULL ||
	    pal.names == NULL)
		return 0;
	pal.names[0] = '\0';
	return 1;
}

void
reset()
{
	pal.n = 0;
	pal.title[0] = '\0';
	total = 0;
	used = 1;
}

/* room for one more colour, twice as much each time, up to what this
   build holds; 0 if there is no more */
static int
grow()
{
	unsigned most = holds();
	unsigned more = room > most / 2 ? most : 2 * room;
	void *p;

	if (room >= most)
		return 0;
	p = std::realloc(pal.rgba, more * sizeof *pal.rgba);
	if (p == NULL)
		return 0;
	pal.rgba = static_cast<unsigned char(*)[4]>(p);
	p = std::realloc(pal.name, more * sizeof *pal.name);
	if (p == NULL)
		return 0;
	pal.name = static_cast<std::size_t *>(p);
	room = more;
	return 1;
}

/* room in the pool for one more name; 0 if there is no more */
static int
grow_pool()
{
	std::size_t most = (std::size_t)-1;
	std::size_t more;
	void *p;

	if (used > most - Namesize)
		return 0;
	more = pool > most / 2 ? most : 2 * pool;
	p = std::realloc(pal.names, more);
	if (p == NULL)
		return 0;
	pal.names = static_cast<char *>(p);
	pool = more;
	return 1;
}

char *
grouped(char *to, unsigned long n)
{
	if (n >= 1000) {
		to = grouped(to, n / 1000);
		return to + std::sprintf(to, ",%03lu", n % 1000);
	}
	return to + std::sprintf(to, "%lu", n);
}

/* "WHAT N colours: -n N takes the first N", at the line for a text,
   which is read a line at a time */
static int
too_many(const char *what, unsigned n)
{
	char s[128];
	char *p = s + std::sprintf(s, "%s", what);

	p = grouped(p, n);
	p += std::sprintf(p, " colours: -n %u takes the first ", n);
	grouped(p, n);
	return line > 0 ? fault(s) : fail(s);
}

int
add(const unsigned char *rgb, unsigned alpha)
{
	unsigned most = holds();
	unsigned char *c;

	if (keep != 0 && keep < most)
		most = keep;
	total++;
	if (pal.n >= most) {
		spare[0] = '\0';
		if ((keep != 0 && pal.n == keep) || counting)
			return 1;
		return too_many("more than ", most);
	}
	/* the name of the colour before, kept where it stands if it has
	   one: the pool's tail */
	if (pal.n > 0 && pal.name[pal.n - 1] == used) {
		std::size_t len = length(pal.names + used);

		if (len > 0)
			used += len + 1;
		else
			pal.name[pal.n - 1] = 0;
	}
	if ((pal.n >= room && !grow()) ||
	    (pool - used < Namesize && !grow_pool()))
		return too_many("no memory for more than ", pal.n);
	c = pal.rgba[pal.n];
	c[0] = rgb[0];
	c[1] = rgb[1];
	c[2] = rgb[2];
	c[3] = (unsigned char)alpha;
	pal.name[pal.n] = 0;
	pal.n++;
	return 1;
}

char *
lastname()
{
	if (total > pal.n || pal.n == 0)
		return spare;
	/* its name is made at the pool's tail, which add() left room at */
	if (pal.name[pal.n - 1] == 0) {
		pal.name[pal.n - 1] = used;
		pal.names[used] = '\0';
	}
	return pal.names + pal.name[pal.n - 1];
}

const char *
nameof(unsigned i)
{
	return pal.names + pal.name[i];
}

int
none()
{
	if (total == 0)
		return fault("no colours");
	return 1;
}

/* the code points of Windows' Latin-1 from 0x80 to 0x9F; 0 where it has
   none, which is read as U+FFFD */
static const unsigned short Cp1252[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::size_t
length(const char *s)
{
	std::size_t n = 0;

	while (s[n] != '\0')
		n++;
	return n;
}

int
addcp(char *to, unsigned long cp)
{
	std::size_t at = length(to);
	std::size_t need;

	if (cp < 32 || cp == 127)
		cp = ' ';
	if (cp > 0x10FFFFUL || (cp >= 0xD800 && cp <= 0xDFFF))
		cp = 0xFFFD;
	need = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000UL ? 3 : 4;
	if (at + need > Namesize - 1)
		return 0;
	if (need == 1) {
		to[at] = (char)cp;
	} else {
		int i;

		to[at] = (char)((0xF00 >> need & 0xFF) |
		                (unsigned)(cp >> (6 * (need - 1))));
		for (i = 1; i < (int)need; i++)
			to[at + (std::size_t)i] =
			        (char)(0x80 | (cp >> (6 * ((int)need - 1 - i)) &
			                       0x3F));
	}
	to[at + need] = '\0';
	return 1;
}

/* the length of the UTF-8 character at s, of the n bytes there, and its
   code point; 0 if it is not one */
static std::size_t
character(const unsigned char *s, std::size_t n, unsigned long *cp)
{
	std::size_t need;
	std::size_t i;
	unsigned long v;
	unsigned long least;

	if (s[0] < 0x80) {
		*cp = s[0];
		return 1;
	}
	if (s[0] >= 0xC2 && s[0] <= 0xDF) {
		need = 2;
		v = s[0] & 0x1FUL;
		least = 0x80;
	} else if (s[0] >= 0xE0 && s[0] <= 0xEF) {
		need = 3;
		v = s[0] & 0x0FUL;
		least = 0x800;
	} else if (s[0] >= 0xF0 && s[0] <= 0xF4) {
		need = 4;
		v = s[0] & 0x07UL;
		least = 0x10000UL;
	} else {
		return 0;
	}
	if (n < need)
		return 0;
	for (i = 1; i < need; i++) {
		if ((s[i] & 0xC0) != 0x80)
			return 0;
		v = v << 6 | (s[i] & 0x3FUL);
	}
	if (v < least || v > 0x10FFFFUL || (v >= 0xD800 && v <= 0xDFFF))
		return 0;
	*cp = v;
	return need;
}

void
setname(char *to, const char *s, std::size_t n)
{
	const unsigned char *u = reinterpret_cast<const unsigned char *>(s);
	std::size_t at;

	while (n > 0 && (u[0] == ' ' || u[0] == '\t')) {
		u++;
		n--;
	}
	while (n > 0 && (u[n - 1] == ' ' || u[n - 1] == '\t'))
		n--;
	to[0] = '\0';
	for (at = 0; at < n;) {
		unsigned long cp;
		std::size_t len = character(u + at, n - at, &cp);

		if (len == 0) {
			/* not UTF-8: a byte of Windows' Latin-1 */
			cp = u[at];
			if (cp >= 0x80 && cp < 0xA0)
				cp = Cp1252[cp - 0x80] != 0 ? Cp1252[cp - 0x80]
				                            : 0xFFFD;
			len = 1;
		}
		/* full: the name is cut here, between characters */
		if (!addcp(to, cp))
			break;
		at += len;
	}
}

int
alpha()
{
	unsigned i;

	for (i = 0; i < pal.n; i++)
		if (pal.rgba[i][3] != 255)
			return 1;
	return 0;
}

int
names()
{
	unsigned i;

	for (i = 0; i < pal.n; i++)
		if (nameof(i)[0] != '\0')
			return 1;
	return 0;
}

const char *
title(std::size_t *n)
{
	static char stem[Namesize];
	const char *p = path;
	const char *q;
	const char *dot = NULL;

	if (pal.title[0] != '\0') {
		*n = length(pal.title);
		return pal.title;
	}
	/* standard input is named as Linux names it, /dev/stdin */
	if (p[0] == '-' && p[1] == '\0')
		p = "stdin";
	for (q = p; *q != '\0'; q++)
		if (*q == '/' || *q == '\\' || *q == ':')
			p = q + 1;
	for (q = p; *q != '\0'; q++)
		if (*q == '.' && q != p)
			dot = q;
	setname(stem, p, (std::size_t)((dot != NULL ? dot : q) - p));
	*n = length(stem);
	return stem;
}

void
put16le(std::FILE *out, unsigned long v)
{
	std::putc((int)(v & 255), out);
	std::putc((int)(v >> 8 & 255), out);
}

void
put32le(std::FILE *out, unsigned long v)
{
	put16le(out, v & 0xFFFF);
	put16le(out, v >> 16 & 0xFFFF);
}

void
put16be(std::FILE *out, unsigned long v)
{
	std::putc((int)(v >> 8 & 255), out);
	std::putc((int)(v & 255), out);
}

void
put32be(std::FILE *out, unsigned long v)
{
	put16be(out, v >> 16 & 0xFFFF);
	put16be(out, v & 0xFFFF);
}
