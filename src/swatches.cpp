/* SPDX-License-Identifier: MIT */
/*
 * Photoshop's swatches (.aco) and Adobe's swatch exchange (.ase), both
 * big-endian, both with names in UTF-16.
 *
 * A swatch file may hold colours of other models than RGB: palconv
 * converts HSB and grey ones exactly, with integers alone, so that every
 * build (the 16-bit DOS one too) gives the same bytes, and refuses the
 * others by name (CMYK, Lab, the colour books), since converting them
 * needs a colour profile.
 */
#include <cstdio>

#include "palconv.h"

/*
 * Whether a head of n bytes is the whole file.  The swatch signatures are
 * weak (a raw palette may start 00 01), so a whole file must hold the
 * swatches' whole structure and nothing more.
 */
static int
whole(std::size_t n)
{
	return n < Headsize;
}

/* --- names in UTF-16 ------------------------------------------------------ */

/* cp added to the name at to, unless the name is full */
static void
put(char *to, int *full, unsigned long cp)
{
	if (!*full && !addcp(to, cp))
		*full = 1;
}

/*
 * A name of units UTF-16 code units, big-endian, read into to: a pair of
 * surrogates is one character, a lone one U+FFFD, and the name ends at
 * its first NUL.  Every unit is read, past a name too long to keep.  0 if
 * the input ends first.
 */
static int
name16(char *to, unsigned long units)
{
	unsigned long high = 0; /* a high surrogate, waiting for its pair */
	int full = 0;
	int ended = 0;
	unsigned long i;

	to[0] = '\0';
	for (i = 0; i < units; i++) {
		unsigned char b[2];
		unsigned long u;

		if (!take(b, 2))
			return 0;
		u = be(b, 2);
		if (ended)
			continue;
		if (high != 0 && u >= 0xDC00 && u <= 0xDFFF) {
			put(to, &full,
			    0x10000UL + ((high - 0xD800) << 10) + (u - 0xDC00));
			high = 0;
			continue;
		}
		if (high != 0)
			put(to, &full, 0xFFFD);
		high = 0;
		if (u == 0)
			ended = 1;
		else if (u >= 0xD800 && u <= 0xDBFF)
			high = u;
		else
			put(to, &full, u); /* a lone low surrogate: U+FFFD */
	}
	if (high != 0)
		put(to, &full, 0xFFFD);
	return 1;
}

/* the code point of the UTF-8 character at *s, *s moved past it (a byte
   that starts none is U+FFFD) */
static unsigned long
decode(const unsigned char **s)
{
	const unsigned char *p = *s;
	unsigned long cp = *p;
	int more = cp < 0xC0 ? 0 : cp < 0xE0 ? 1 : cp < 0xF0 ? 2 : 3;
	int i;

	*s = p + 1;
	if (cp >= 0x80 && cp < 0xC0)
		return 0xFFFD;
	cp &= more == 0 ? 0x7FUL : 0x3FUL >> more;
	for (i = 1; i <= more; i++) {
		if ((p[i] & 0xC0) != 0x80)
			return 0xFFFD;
		cp = cp << 6 | (p[i] & 0x3FUL);
	}
	*s = p + i;
	return cp;
}

/* the UTF-16 code units of the name s, its NUL not counted */
static unsigned long
units(const char *s)
{
	const unsigned char *p = reinterpret_cast<const unsigned char *>(s);
	unsigned long n = 0;

	while (*p != '\0')
		n += decode(&p) >= 0x10000UL ? 2 : 1;
	return n;
}

/* the name s in UTF-16, big-endian, then its NUL */
static void
put16name(std::FILE *out, const char *s)
{
	const unsigned char *p = reinterpret_cast<const unsigned char *>(s);

	while (*p != '\0') {
		unsigned long cp = decode(&p);

		if (cp >= 0x10000UL) {
			put16be(out, 0xD800 + ((cp - 0x10000UL) >> 10));
			put16be(out, 0xDC00 + ((cp - 0x10000UL) & 0x3FF));
		} else {
			put16be(out, cp);
		}
	}
	put16be(out, 0);
}

/* "colour N is WHAT: palconv reads READS" */
static int
refuse(const char *what, const char *reads)
{
	char after_n[128];

	std::sprintf(after_n, " is %s: palconv reads %s", what, reads);
	return failn("colour ", total + 1, after_n);
}

/* --- Photoshop's swatches (.aco) ------------------------------------------ */

/*
 * Version 1: the version (1), the count, and a colour a count: its colour
 * space and four numbers w, x, y, z, 16 bits each.  Version 2, after it
 * or alone: the same, each colour followed by its name, the count of its
 * UTF-16 units (its NUL included) in 32 bits, then the units.
 */

static const char *const Spaces[] = {
        "RGB",  "HSB", "CMYK", "Pantone",   "Focoltone", "Trumatch",
        "Toyo", "Lab", "grey", "wide CMYK", "HKS"};
enum { Rgb = 0, Hsb = 1, Grey = 8, Spacemost = 10 };

/* whether the colour of 10 bytes at e is one a swatch file holds: a known
   colour space, z 0 in RGB, HSB and grey, and a grey of 10000 at most */
static int
entry(const unsigned char *e)
{
	unsigned long space = be(e, 2);

	if (space > Spacemost)
		return 0;
	if ((space == Rgb || space == Hsb || space == Grey) &&
	    be(e + 8, 2) != 0)
		return 0;
	return space != Grey || be(e + 2, 2) <= 10000;
}

/* The section of the head whose header (its version and count) ends at
   *at: 0 if it is not consistent, 1 if it is, *at then past it, and 2 if
   it is as far as the head goes. */
static int
section(const unsigned char *h, std::size_t n, std::size_t *at)
{
	unsigned long count = be(h + *at - 2, 2);
	int named = be(h + *at - 4, 2) == 2;
	std::size_t p = *at;
	unsigned long i;

	for (i = 0; i < count; i++) {
		unsigned long len;
		unsigned long k;

		if (n - p < 10)
			return 2;
		if (!entry(h + p))
			return 0;
		p += 10;
		if (!named)
			continue;
		if (n - p < 4)
			return 2;
		len = be(h + p, 4);
		p += 4;
		/* at least its NUL, and the NUL last alone */
		if (len == 0)
			return 0;
		for (k = 0; k < len; k++, p += 2) {
			if (n - p < 2)
				return 2;
			if ((be(h + p, 2) == 0) != (k == len - 1))
				return 0;
		}
	}
	*at = p;
	return 1;
}

/* whether a head cut inside the swatches is of them: the file goes on past
   the head, or it is a truncated file of no raw palette's size */
static int
cut(std::size_t n)
{
	return !whole(n) || !raw_sized(n);
}

/*
 * Version 1 or 2, at least one colour, and every colour in the head
 * consistent: version 1, then version 2 if present, then whatever blocks
 * follow, which Photoshop begins with "8BIM".  A file of a raw palette's
 * size must end where they do, or go on with such a block.
 */
int
looks_aco(const unsigned char *h, std::size_t n)
{
	std::size_t at = 4;
	unsigned long v;
	unsigned long count;
	int r;
	std::size_t i;

	if (n < 4)
		return 0;
	v = be(h, 2);
	count = be(h + 2, 2);
	if ((v != 1 && v != 2) || count == 0)
		return 0;
	r = section(h, n, &at);
	if (r != 1)
		return r == 2 && cut(n);
	/* version 2 follows with the same count, as far as the head holds
	   its header */
	if (v == 1 && n - at >= 2 && be(h + at, 2) == 2 &&
	    (n - at < 3 || h[at + 2] == h[2]) &&
	    (n - at < 4 || h[at + 3] == h[3])) {
		if (n - at < 4)
			return cut(n);
		at += 4;
		r = section(h, n, &at);
		if (r != 1)
			return r == 2 && cut(n);
	}
	if (at == n || (whole(n) && !raw_sized(n)))
		return 1;
	for (i = 0; i < 4 && at + i < n; i++)
		if (h[at + i] != (unsigned char)"8BIM"[i])
			return 0;
	return 1;
}

/* 65535 squared, and half of it, rounded up */
static const unsigned long Square = 65535UL * 65535UL;
static const unsigned long Half = 2147418113UL;

/*
 * One of R, G and B of the HSB colour at e, v (1 - s g) with v, s and g
 * from 0 to 65535 for 0 to 1, and sg the product s g, as a byte: exactly
 * round(255 v (65535^2 - s g) / 65535^3), halves up.  Since 65535 = 255 *
 * 257, that is the part v (1 - s g) in units of 1/65535, divided by 257
 * and rounded; the part is found as a whole number i and a fraction r /
 * 65535^2, with no product past 32 bits.
 */
static unsigned char
hsbpart(const unsigned char *e, unsigned long sg)
{
	unsigned long v = be(e + 6, 2);
	unsigned long a = Square - sg; /* (1 - s g), over 65535^2 */
	unsigned long va = v * (a / 65535);
	unsigned long vb = v * (a % 65535);
	unsigned long w = va % 65535 + vb / 65535;
	unsigned long i = va / 65535 + w / 65535;
	unsigned long r = w % 65535 * 65535 + vb % 65535;

	return (unsigned char)((i + 128 + (r >= Half ? 1 : 0)) / 257);
}

/*
 * HSB to RGB by the hexcone: hue h (w) from 0 to 65535 for 0 to 360
 * degrees, saturation s (x) and brightness v (y) from 0 to 65535.  In the
 * sixth of the circle that 6h / 65535 falls in, at f into it, each of R,
 * G and B is v, v (1 - s), v (1 - s f) or v (1 - s (1 - f)).
 */
static void
hsb(const unsigned char *e, unsigned char *rgb)
{
	/* for each sixth, which of the four each of R, G and B is */
	static const unsigned char Which[6][3] = {{0, 3, 1}, {2, 0, 1},
	                                          {1, 0, 3}, {1, 2, 0},
	                                          {3, 1, 0}, {0, 1, 2}};
	unsigned long h = be(e + 2, 2);
	unsigned long s = be(e + 4, 2);
	unsigned long sixth = h * 6 / 65535 % 6;
	unsigned long f = h * 6 % 65535;
	unsigned long g[4];
	int k;

	g[0] = 0;
	g[1] = 65535;
	g[2] = f;
	g[3] = 65535 - f;
	for (k = 0; k < 3; k++)
		rgb[k] = hsbpart(e, s * g[Which[sixth][k]]);
}

/* the colour of 10 bytes at e as RGB; 0 with a message for a colour
   space palconv does not read */
static int
acocolour(const unsigned char *e, unsigned char *rgb)
{
	unsigned long space = be(e, 2);
	unsigned long w = be(e + 2, 2);

	if (space == Rgb) {
		int k;

		/* a byte c is written as c * 257; this rounds to the nearest */
		for (k = 0; k < 3; k++)
			rgb[k] = (unsigned char)((be(e + 2 + 2 * (std::size_t)k,
			                             2) +
			                          128) /
			                         257);
	} else if (space == Hsb) {
		hsb(e, rgb);
	} else if (space == Grey) {
		/* 0 is white, 10000 black */
		if (w > 10000)
			return failn("colour ", total + 1,
			             " is a grey over 10000");
		rgb[0] = rgb[1] = rgb[2] =
		        (unsigned char)(255 - (w * 255 + 5000) / 10000);
	} else {
		char what[48];

		std::sprintf(what, "colour space %lu", space);
		return refuse(space <= Spacemost ? Spaces[space] : what,
		              "RGB, HSB and grey swatches");
	}
	return 1;
}

/* "a truncated ACO: colour I of N ends past the file", N the count of the
   section whose header is at hd */
static int
truncated(unsigned long i, const unsigned char *hd)
{
	unsigned long n = be(hd + 2, 2);
	char after_n[48];

	if (n >= 1000)
		std::sprintf(after_n, " of %lu,%03lu ends past the file",
		             n / 1000, n % 1000);
	else
		std::sprintf(after_n, " of %lu ends past the file", n);
	return failn("a truncated ACO: colour ", i, after_n);
}

/* the colours of the section whose header (its version and count) is at
   hd; 0 after a message */
static int
acocolours(const unsigned char *hd)
{
	unsigned long count = be(hd + 2, 2);
	int named = be(hd, 2) == 2;
	unsigned long i;

	for (i = 0; i < count; i++) {
		unsigned char b[10];
		unsigned char rgb[3];

		if (!take(b, 10))
			return truncated(i + 1, hd);
		if (!acocolour(b, rgb) || !add(rgb, 255))
			return 0;
		if (named && (!take(b, 4) || !name16(lastname(), be(b, 4))))
			return truncated(i + 1, hd);
	}
	return 1;
}

/*
 * Version 2's colours and names when it is there, else version 1's; the
 * colours of version 1 are dropped when version 2 follows, and anything
 * after version 1 that is not version 2 is passed over.
 */
int
read_aco()
{
	unsigned char b[4];
	unsigned long v;

	if (!take(b, 4))
		return fail("truncated");
	v = be(b, 2);
	if (v != 1 && v != 2)
		return fail("not Photoshop swatches: the version must be 1 "
		            "or 2");
	if (!acocolours(b))
		return 0;
	if (v == 1 && take(b, 2) && be(b, 2) == 2) {
		if (!take(b + 2, 2))
			return fail("truncated");
		reset();
		if (!acocolours(b))
			return 0;
	}
	if (total == 0)
		return fail("no colours");
	return 1;
}

/* version 1, then version 2: RGB, each byte c as c * 257, z 0, and the
   names (an empty one for a colour that has none) */
void
write_aco(std::FILE *out)
{
	unsigned long v;
	unsigned i;
	int k;

	for (v = 1; v <= 2; v++) {
		put16be(out, v);
		put16be(out, pal.n);
		for (i = 0; i < pal.n; i++) {
			put16be(out, Rgb);
			for (k = 0; k < 3; k++)
				put16be(out, pal.rgba[i][k] * 257UL);
			put16be(out, 0);
			if (v == 2) {
				put32be(out, units(nameof(i)) + 1);
				put16name(out, nameof(i));
			}
		}
	}
}

/* --- Adobe's swatch exchange (.ase) --------------------------------------- */

/*
 * "ASEF", version 1.0 (16 bits each), the count of blocks in 32 bits, then
 * the blocks: a type in 16 bits, the length of what follows in 32, and
 * that.  A group starts with 0xC001 (its name's length in UTF-16 units,
 * its NUL included, in 16 bits, then the name) and ends with 0xC002; a
 * colour is 0x0001: its name, as a group's, a model of four letters, its
 * components as big-endian IEEE-754 single floats, and its kind in 16
 * bits (global, spot or normal), which palconv does not keep.
 */

int
looks_ase(const unsigned char *h, std::size_t n)
{
	return n >= 4 && h[0] == 'A' && h[1] == 'S' && h[2] == 'E' &&
	       h[3] == 'F';
}

/*
 * A single float of the bits f, 0 to 1, as a byte: round(255 f), halves
 * up, clamped to 0 to 255, from the bits alone.  Below 1, f is m 2^(e -
 * 150) for the 24-bit m, so 255 f is 255 m (under 2^32) shifted right by
 * 150 - e.  0 for a float that is not a number.
 */
static int
floatbyte(unsigned long f, unsigned char *to)
{
	unsigned long e = f >> 23 & 255;
	unsigned long m = f & 0x7FFFFFUL;
	unsigned long shift;

	if (e == 255 && m != 0)
		return 0;
	if ((f & 0x80000000UL) != 0) {
		*to = 0; /* below 0, -0 and minus infinity */
		return 1;
	}
	if (e >= 127) {
		*to = 255; /* 1 and more, and infinity */
		return 1;
	}
	if (e == 0)
		e = 1; /* a subnormal number: no leading 1 */
	else
		m |= 0x800000UL;
	shift = 150 - e;
	/* 255 m / 2^shift + 1/2, rounded down */
	*to = (unsigned char)(shift > 32 ? 0
	                                 : ((m * 255 >> (shift - 1)) + 1) >> 1);
	return 1;
}

/*
 * The single float nearest to c / 255, as its bits: the quotient's first
 * 24 bits by long division, rounded by the next (c / 255 is never half
 * way between two floats, its binary digits never ending).
 */
static unsigned long
bytefloat(unsigned c)
{
	unsigned long m = 0;
	unsigned long r = c;
	unsigned long shift = 0;

	if (c == 0)
		return 0;
	if (c == 255)
		return 0x3F800000UL;
	while (m < 0x800000UL) {
		r <<= 1;
		m <<= 1;
		shift++;
		if (r >= 255) {
			m |= 1;
			r -= 255;
		}
	}
	if (r << 1 >= 255 && ++m == 0x1000000UL) {
		m >>= 1;
		shift--;
	}
	return (150 - shift) << 23 | (m & 0x7FFFFFUL);
}

/* the models, and how many components each has */
static const struct {
	const char *name;
	const char *what; /* NULL: read */
	std::size_t components;
} Models[] = {{"RGB ", NULL, 3},
              {"Gray", NULL, 1},
              {"CMYK", "CMYK", 4},
              {"LAB ", "Lab", 3}};

/* a colour block of size bytes; 0 after a message */
static int
asecolour(unsigned long size)
{
	static const char Short[] = "a colour block shorter than its colour";
	unsigned char b[16];
	char name[Namesize];
	unsigned char rgb[3];
	unsigned long len;
	std::size_t model;
	std::size_t k;
	char *to;

	if (size < 2)
		return fail(Short);
	if (!take(b, 2))
		return fail("truncated");
	len = be(b, 2);
	size -= 2;
	if (len > size / 2)
		return fail(Short);
	if (!name16(name, len))
		return fail("truncated");
	size -= 2 * len;
	if (size < 4)
		return fail(Short);
	if (!take(b, 4))
		return fail("truncated");
	size -= 4;
	for (model = 0; model < sizeof Models / sizeof Models[0]; model++)
		if (be(b, 4) == be(reinterpret_cast<const unsigned char *>(
		                           Models[model].name),
		                   4))
			break;
	if (model == sizeof Models / sizeof Models[0])
		return failn("colour ", total + 1,
		             " is of an unknown colour model");
	if (Models[model].what != NULL)
		return refuse(Models[model].what, "RGB and grey swatches");
	if (size < 4 * Models[model].components)
		return fail(Short);
	if (!take(b, 4 * Models[model].components))
		return fail("truncated");
	size -= 4 * (unsigned long)Models[model].components;
	for (k = 0; k < 3; k++) {
		std::size_t c = Models[model].components == 1 ? 0 : k;

		if (!floatbyte(be(b + 4 * c, 4), rgb + k))
			return failn("colour ", total + 1,
			             " has a component that is not a number");
	}
	if (!add(rgb, 255))
		return 0;
	/* the kind of colour, and whatever follows */
	if (!pass(size))
		return fail("truncated");
	to = lastname();
	for (k = 0; name[k] != '\0'; k++)
		to[k] = name[k];
	to[k] = '\0';
	return 1;
}

/*
 * The blocks, in order: the colours of each group one after another, and
 * those of none; the first group's name is the palette's.  A block of
 * another type is passed over by its length.
 */
int
read_ase()
{
	unsigned char b[12];
	unsigned long blocks;
	unsigned long i;
	int in_group = 0;

	if (!take(b, 12))
		return fail("truncated");
	if (!looks_ase(b, 12))
		return fail("not Adobe swatches: no ASEF signature");
	if (be(b + 4, 2) != 1 || be(b + 6, 2) != 0)
		return fail("unknown version: expected 1.0");
	blocks = be(b + 8, 4);
	for (i = 0; i < blocks; i++) {
		unsigned long type;
		unsigned long size;

		if (!take(b, 6))
			return fail("truncated");
		type = be(b, 2);
		size = be(b + 2, 4);
		if (type == 0x0001) {
			if (!asecolour(size))
				return 0;
			continue;
		}
		if (type == 0xC001 && !in_group && size >= 2) {
			unsigned long len;

			in_group = 1;
			if (!take(b, 2))
				return fail("truncated");
			len = be(b, 2);
			size -= 2;
			if (len > size / 2)
				return fail("a group block shorter than its "
				            "name");
			if (!(pal.title[0] == '\0' ? name16(pal.title, len)
			                           : pass(2 * len)))
				return fail("truncated");
			size -= 2 * len;
		}
		if (!pass(size))
			return fail("truncated");
	}
	if (total == 0)
		return fail("no colours");
	return 1;
}

/* no groups: a colour block a colour, "RGB ", each byte c as the float
   nearest c / 255, kind 2 (normal), and the names as .aco's */
void
write_ase(std::FILE *out)
{
	unsigned i;
	int k;

	std::fputs("ASEF", out);
	put16be(out, 1);
	put16be(out, 0);
	put32be(out, pal.n);
	for (i = 0; i < pal.n; i++) {
		unsigned long len = units(nameof(i)) + 1;

		put16be(out, 0x0001);
		put32be(out, 2 + 2 * len + 4 + 12 + 2);
		put16be(out, len);
		put16name(out, nameof(i));
		std::fputs("RGB ", out);
		for (k = 0; k < 3; k++)
			put32be(out, bytefloat(pal.rgba[i][k]));
		put16be(out, 2);
	}
}
