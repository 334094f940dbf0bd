/* SPDX-License-Identifier: MIT */
/*
 * inflate: the zlib stream of a PNG's image data (RFC 1950 and 1951),
 * given a part at a time, so that a reader needs only the rows it is
 * working on whatever the image's size.
 *
 * The stream comes a block of bytes at a time from the reader's source,
 * into a bit buffer of an unsigned long, refilled a word at a time while
 * the block has that many bytes.  Bytes are made in the 32 KiB window
 * that a match may reach back over, a run that wraps round neither end of
 * it at a time, and copied from there to the caller's row; a match that
 * does not overlap what it makes is copied eight bytes at a time, one
 * that does (a run of a pixel or of a byte) eight at a time as soon as
 * it has made eight.  A code is found by a table of its first Fastbits
 * bits, and a longer one a bit at a time, by the counts of the canonical
 * code.  The Adler-32 check is summed over the caller's bytes, reduced
 * every 5,552.
 */
#include <cstdio>

#include "palconv.h"

enum { Fastbits = 10 }; /* the bits a code is looked up by at once */
static const unsigned Window = 32768U; /* what a match may reach back over */
/* the bit buffer's bits, and the bytes of one refill a word at a time */
static const unsigned Wordbytes = (unsigned)sizeof(unsigned long);
static const unsigned Wordbits = 8 * (unsigned)sizeof(unsigned long);
enum {
	Start,  /* the zlib header comes next */
	Header, /* a block's header comes next */
	Stored, /* in a stored block */
	Codes,  /* in a block of codes */
	Ended   /* past the last block */
};

struct huffman {
	unsigned short fast[1 << Fastbits]; /* length << 9 | symbol, or 0 */
	unsigned short count[16];           /* codes of each length */
	unsigned short symbol[320];         /* symbols, by code */
};

static std::size_t (*from)(const unsigned char **); /* the next block */
static const unsigned char *in;                     /* the block's next byte */
static const unsigned char *in_end;                 /* and its end */
/* bits read and not yet used, the first lowest; above the nbits used, a
   refill a word at a time may leave bits of the bytes at in, which the
   next refill puts there again */
static unsigned long bits;
static unsigned nbits;
static unsigned padding; /* zero bytes put in past the end */
static unsigned char window[Window];
static unsigned at;        /* where the next byte goes in it */
static unsigned long made; /* bytes made, at most Window */
static int state;
static int last;                   /* whether this block is the last */
static unsigned long left;         /* bytes left in a stored block */
static unsigned copy;              /* bytes left of a match */
static unsigned back;              /* how far back it is */
static unsigned long sum1, sum2;   /* the Adler-32 check so far */
static struct huffman lits, dists; /* a dynamic block's codes */
static struct huffman fixlits, fixdists;
static const struct huffman *litcode, *distcode; /* the block's */
static int fixed_made;

static const unsigned short Lbase[29] = {
        3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
        31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
static const unsigned char Lextra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1,
                                         1, 1, 2, 2, 2, 2, 3, 3, 3, 3,
                                         4, 4, 4, 4, 5, 5, 5, 5, 0};
static const unsigned short Dbase[30] = {
        1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
        33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
        1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
static const unsigned char Dextra[30] = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                         4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                         9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

static int
damaged()
{
	return fail("the image data is damaged");
}

/* the bit buffer filled a byte at a time, across blocks; past the
   stream's end, zeros, counted */
static void
refill_bytes()
{
	while (nbits <= Wordbits - 8) {
		if (in == in_end) {
			const unsigned char *p = in;
			std::size_t n = padding == 0 ? from(&p) : 0;

			if (n == 0) {
				padding++;
				nbits += 8;
				continue;
			}
			in = p;
			in_end = p + n;
		}
		bits |= (unsigned long)*in++ << nbits;
		nbits += 8;
	}
}

/* the next word of the block at p, the first byte lowest */
static inline unsigned long
word(const unsigned char *p)
{
	unsigned long w = (unsigned long)p[0] | (unsigned long)p[1] << 8 |
	                  (unsigned long)p[2] << 16 | (unsigned long)p[3] << 24;

	// cppcheck-suppress knownConditionTrueFalse
	if (over(Wordbytes, 4))
		w |= ((unsigned long)p[4] | (unsigned long)p[5] << 8 |
		      (unsigned long)p[6] << 16 | (unsigned long)p[7] << 24)
		     << 16 << 16;
	return w;
}

/* the bit buffer filled to at least Wordbits - 8 bits, a word at once
   where the block holds one: b, nb and i are the caller's copies of bits,
   nbits and in */
static inline void
refill(unsigned long &b, unsigned &nb, const unsigned char *&i)
{
	if ((std::size_t)(in_end - i) >= Wordbytes) {
		b |= word(i) << nb;
		i += (Wordbits - 1 - nb) >> 3;
		nb |= Wordbits - 8;
		return;
	}
	bits = b;
	nbits = nb;
	in = i;
	refill_bytes();
	b = bits;
	nb = nbits;
	i = in;
}

/* at least n bits in bits, n at most 24 */
static void
need(unsigned n)
{
	if (nbits < n)
		refill(bits, nbits, in);
}

/* whether bits past the stream's end have been used */
static int
overrun()
{
	return nbits < 8 * padding;
}

static unsigned
take_bits(unsigned n)
{
	unsigned v;

	need(n);
	v = (unsigned)(bits & ((1UL << n) - 1));
	bits >>= n;
	nbits -= n;
	return v;
}

/* the code of n symbols whose lengths are at len; 0 if they make none */
static int
build(struct huffman *h, const unsigned char *len, unsigned n)
{
	unsigned short offs[16];
	unsigned s;
	unsigned l;
	long room = 1;
	unsigned long code = 0;

	for (l = 0; l < 16; l++)
		h->count[l] = 0;
	for (s = 0; s < n; s++)
		h->count[len[s]]++;
	h->count[0] = 0;
	for (l = 1; l < 16; l++) {
		room = 2 * room - h->count[l];
		if (room < 0)
			return 0; /* more codes than their lengths allow */
	}
	offs[1] = 0;
	for (l = 1; l < 15; l++)
		offs[l + 1] = (unsigned short)(offs[l] + h->count[l]);
	for (s = 0; s < n; s++)
		if (len[s] != 0)
			h->symbol[offs[len[s]]++] = (unsigned short)s;
	for (s = 0; s < (1U << Fastbits); s++)
		h->fast[s] = 0;
	/* each code of up to Fastbits bits, reversed, as the stream holds it */
	for (l = 1, s = 0; l <= Fastbits; l++) {
		unsigned k;

		for (k = 0; k < h->count[l]; k++, s++, code++) {
			unsigned r = 0;
			unsigned b;
			unsigned i;

			for (b = 0; b < l; b++)
				r |= (unsigned)(code >> b & 1) << (l - 1 - b);
			for (i = r; i < (1U << Fastbits); i += 1U << l)
				h->fast[i] =
				        (unsigned short)(l << 9 | h->symbol[s]);
		}
		code <<= 1;
	}
	return 1;
}

/* a code longer than Fastbits bits, a bit at a time, from at least 15 in
   b: its symbol, its length in *used; -1 if the stream holds none */
static int
slow_decode(const struct huffman *h, unsigned long b, unsigned *used)
{
	long code = 0;
	long first = 0;
	long index = 0;
	unsigned l;

	for (l = 1; l < 16; l++) {
		long count = h->count[l];

		code |= (long)(b >> (l - 1) & 1);
		if (code - first < count) {
			*used = l;
			return h->symbol[index + (code - first)];
		}
		index += count;
		first = (first + count) << 1;
		code <<= 1;
	}
	return -1;
}

/* the next symbol of code h; -1 if the stream holds none of its codes */
static int
decode(const struct huffman *h)
{
	unsigned e;
	unsigned l = 0;
	int sym;

	need(15);
	e = h->fast[bits & ((1U << Fastbits) - 1)];
	if (e != 0) {
		l = e >> 9;
		sym = (int)(e & 511);
	} else {
		sym = slow_decode(h, bits, &l);
		if (sym < 0)
			return -1;
	}
	bits >>= l;
	nbits -= l;
	return overrun() ? -1 : sym;
}

static void
fixed()
{
	unsigned char len[288];
	unsigned s;

	for (s = 0; s < 288; s++)
		len[s] = (unsigned char)(s < 144   ? 8
		                         : s < 256 ? 9
		                         : s < 280 ? 7
		                                   : 8);
	build(&fixlits, len, 288);
	for (s = 0; s < 30; s++)
		len[s] = 5;
	build(&fixdists, len, 30);
	fixed_made = 1;
}

/* a block's own codes, from the lengths at its start */
static int
dynamic()
{
	static const unsigned char Order[19] = {16, 17, 18, 0,  8, 7,  9,
	                                        6,  10, 5,  11, 4, 12, 3,
	                                        13, 2,  14, 1,  15};
	unsigned char len[320];
	unsigned nlen = take_bits(5) + 257;
	unsigned ndist = take_bits(5) + 1;
	unsigned ncode = take_bits(4) + 4;
	unsigned i;

	if (nlen > 286 || ndist > 30)
		return damaged();
	for (i = 0; i < 19; i++)
		len[Order[i]] = (unsigned char)(i < ncode ? take_bits(3) : 0);
	if (!build(&lits, len, 19))
		return damaged();
	for (i = 0; i < nlen + ndist;) {
		int sym = decode(&lits);
		unsigned repeat;
		unsigned char v = 0;

		if (sym < 0)
			return damaged();
		if (sym < 16) {
			len[i++] = (unsigned char)sym;
			continue;
		}
		if (sym == 16) {
			if (i == 0)
				return damaged();
			v = len[i - 1];
			repeat = 3 + take_bits(2);
		} else if (sym == 17) {
			repeat = 3 + take_bits(3);
		} else {
			repeat = 11 + take_bits(7);
		}
		if (i + repeat > nlen + ndist)
			return damaged();
		while (repeat-- > 0)
			len[i++] = v;
	}
	if (len[256] == 0 || !build(&lits, len, nlen) ||
	    !build(&dists, len + nlen, ndist))
		return damaged();
	return 1;
}

void
inflate_begin(std::size_t (*source)(const unsigned char **))
{
	from = source;
	in = in_end = NULL;
	bits = 0;
	nbits = padding = 0;
	at = 0;
	made = 0;
	state = Start;
	last = 0;
	copy = 0;
	sum1 = 1;
	sum2 = 0;
}

/* the next block's header, and its codes; first, the zlib header:
   deflate, a window of 32 KiB or less, no dictionary */
static int
block()
{
	unsigned type;

	if (state == Start) {
		unsigned cmf = take_bits(8);
		unsigned flg = take_bits(8);

		if (overrun())
			return fail("truncated");
		if ((cmf & 15) != 8 || cmf >> 4 > 7 ||
		    (cmf * 256 + flg) % 31 != 0 || (flg & 32) != 0)
			return damaged();
		state = Header;
	}
	if (last) {
		state = Ended;
		return 1;
	}
	last = (int)take_bits(1);
	type = take_bits(2);
	if (type == 0) {
		unsigned long n;
		unsigned long not_n;

		bits >>= nbits % 8; /* to the byte's end */
		nbits -= nbits % 8;
		n = take_bits(16);
		not_n = take_bits(16);
		if ((n ^ 0xFFFF) != not_n)
			return overrun() ? fail("truncated") : damaged();
		left = n;
		state = Stored;
	} else if (type == 1) {
		if (!fixed_made)
			fixed();
		litcode = &fixlits;
		distcode = &fixdists;
		state = Codes;
	} else if (type == 2) {
		if (!dynamic())
			return 0;
		litcode = &lits;
		distcode = &dists;
		state = Codes;
	} else {
		return damaged();
	}
	return overrun() ? fail("truncated") : 1;
}

/* n bytes from s to d, forward, as a match copies them: s is dist bytes
   before d (or ahead of it, wrapped round the window), and at 8 or more
   that many are copied at once, read before they are written */
static inline void
forward(unsigned char *d, const unsigned char *s, unsigned n, unsigned dist)
{
	if (dist < 8 && n >= 16 && s < d) {
		/* a run of dist bytes repeats every dist bytes, and so every
		   multiple of dist: the bytes up to the first multiple of 8
		   or more made a byte at a time, the rest from that far back */
		unsigned span = dist * ((8 + dist - 1) / dist);
		unsigned pre = span - dist;

		n -= pre;
		while (pre-- > 0)
			*d++ = *s++;
		s = d - span;
		dist = span;
	}
	if (dist >= 8 || s > d) {
		while (n >= 8) {
			unsigned char a0 = s[0];
			unsigned char a1 = s[1];
			unsigned char a2 = s[2];
			unsigned char a3 = s[3];
			unsigned char a4 = s[4];
			unsigned char a5 = s[5];
			unsigned char a6 = s[6];
			unsigned char a7 = s[7];

			d[0] = a0;
			d[1] = a1;
			d[2] = a2;
			d[3] = a3;
			d[4] = a4;
			d[5] = a5;
			d[6] = a6;
			d[7] = a7;
			d += 8;
			s += 8;
			n -= 8;
		}
	}
	while (n-- > 0)
		*d++ = *s++;
}

/* the match's next n bytes, to o in the window, from back bytes before it
   there, round the window's end if it must */
static void
match(unsigned char *o, unsigned n)
{
	unsigned from_at = ((unsigned)(o - window) - back) & (Window - 1);

	copy -= n;
	if (n > Window - from_at) {
		unsigned part = Window - from_at;

		forward(o, window + from_at, part, back);
		o += part;
		n -= part;
		from_at = 0;
	}
	forward(o, window + from_at, n, back);
}

/* symbols of a block of codes, to o in the window, until end or the
   block's end; *to, where they end.  Bytes before o: before of them. */
static int
codes(unsigned char **to, const unsigned char *end, unsigned long before)
{
	const struct huffman *lc = litcode;
	const struct huffman *dc = distcode;
	unsigned char *o = *to;
	unsigned char *start = o;
	unsigned long b = bits;
	unsigned nb = nbits;
	const unsigned char *i = in;
	int careful = padding != 0; /* whether the stream's end is near */
	int ok = 1;

	while (o < end) {
		unsigned e;
		unsigned l = 0;
		int sym;
		unsigned len;
		unsigned dist;
		unsigned n;

		if (nb < 20) {
			refill(b, nb, i);
			careful = padding != 0;
		}
		e = lc->fast[b & ((1U << Fastbits) - 1)];
		if (e != 0) {
			l = e >> 9;
			sym = (int)(e & 511);
		} else {
			sym = slow_decode(lc, b, &l);
			if (sym < 0) {
				ok = -1;
				break;
			}
		}
		b >>= l;
		nb -= l;
		if (careful && nb < 8 * padding) {
			ok = -1;
			break;
		}
		if (sym < 256) {
			*o++ = (unsigned char)sym;
			continue;
		}
		if (sym == 256) {
			state = Header;
			break;
		}
		sym -= 257;
		if (sym >= 29) {
			ok = -1;
			break;
		}
		/* nb is 5 or more here: 20, less 15 for the code */
		len = Lbase[sym] + (unsigned)(b & ((1UL << Lextra[sym]) - 1));
		b >>= Lextra[sym];
		nb -= Lextra[sym];
		if (nb < 15) {
			refill(b, nb, i);
			careful = padding != 0;
		}
		e = dc->fast[b & ((1U << Fastbits) - 1)];
		if (e != 0) {
			l = e >> 9;
			sym = (int)(e & 511);
		} else {
			sym = slow_decode(dc, b, &l);
			if (sym < 0) {
				ok = -1;
				break;
			}
		}
		b >>= l;
		nb -= l;
		if (sym >= 30) {
			ok = -1;
			break;
		}
		if (nb < 13) {
			refill(b, nb, i);
			careful = padding != 0;
		}
		dist = Dbase[sym] + (unsigned)(b & ((1UL << Dextra[sym]) - 1));
		b >>= Dextra[sym];
		nb -= Dextra[sym];
		if ((careful && nb < 8 * padding) ||
		    dist > before + (unsigned long)(o - start)) {
			ok = -1;
			break;
		}
		back = dist;
		copy = len;
		n = (unsigned)(end - o) < len ? (unsigned)(end - o) : len;
		match(o, n);
		o += n;
	}
	bits = b;
	nbits = nb;
	in = i;
	*to = o;
	if (ok < 0)
		return overrun() ? fail("truncated") : damaged();
	return 1;
}

/* a stored block's bytes, to o in the window, until end or the block's
   end; *to, where they end */
static int
stored(unsigned char **to, const unsigned char *end)
{
	unsigned char *o = *to;

	/* what the bit buffer holds, a byte at a time */
	while (left > 0 && o < end && nbits >= 8) {
		*o++ = (unsigned char)(bits & 255);
		bits >>= 8;
		nbits -= 8;
		left--;
	}
	if (overrun())
		return fail("truncated");
	if (nbits == 0)
		bits = 0; /* no bits of the bytes at in */
	/* the rest straight from the blocks */
	while (left > 0 && o < end) {
		unsigned n = (unsigned)(end - o);

		if (in == in_end) {
			const unsigned char *p = in;
			std::size_t got = padding == 0 ? from(&p) : 0;

			if (got == 0) {
				*to = o;
				return fail("truncated");
			}
			in = p;
			in_end = p + got;
		}
		if (n > left)
			n = (unsigned)left;
		if ((std::size_t)(in_end - in) < n)
			n = (unsigned)(in_end - in);
		forward(o, in, n, Window);
		in += n;
		o += n;
		left -= n;
	}
	if (left == 0)
		state = Header;
	*to = o;
	return 1;
}

/* the window from at, to end, made; the bytes before at: before */
static int
make(const unsigned char *end, unsigned long before)
{
	unsigned char *o = window + at;
	unsigned char *start = o;

	while (o < end) {
		if (copy > 0) {
			unsigned n = (unsigned)(end - o) < copy
			                     ? (unsigned)(end - o)
			                     : copy;

			match(o, n);
			o += n;
			continue;
		}
		if (state == Start || state == Header) {
			if (!block())
				return 0;
		} else if (state == Stored) {
			if (!stored(&o, end))
				return 0;
		} else if (state == Codes) {
			if (!codes(&o, end,
			           before + (unsigned long)(o - start)))
				return 0;
		} else {
			return fail("the image data ends before its last row");
		}
	}
	return 1;
}

/* the Adler-32 of n more bytes at p: the sums are reduced every 5,552
   bytes, the most that cannot overflow 32 bits */
static void
check(const unsigned char *p, std::size_t n)
{
	unsigned long a = sum1;
	unsigned long b = sum2;

	while (n > 0) {
		std::size_t run = n < 5552 ? n : 5552;

		n -= run;
		/* eight bytes at once: b gains 8 a and each byte as many
		   times as the bytes from it to the eighth's end */
		for (; run >= 8; run -= 8, p += 8) {
			unsigned long s4 =
			        (unsigned long)p[0] + p[1] + p[2] + p[3];
			unsigned long t4 =
			        (unsigned long)p[4] + p[5] + p[6] + p[7];

			b += 8 * a + 4 * s4 + t4 + 4 * (unsigned long)p[0] +
			     3 * (unsigned long)p[1] + 2 * (unsigned long)p[2] +
			     p[3] + 3 * (unsigned long)p[4] +
			     2 * (unsigned long)p[5] + p[6];
			a += s4 + t4;
		}
		for (; run > 0; run--) {
			a += *p++;
			b += a;
		}
		a %= 65521;
		b %= 65521;
	}
	sum1 = a;
	sum2 = b;
}

int
inflate(unsigned char *p, std::size_t n)
{
	while (n > 0) {
		unsigned room = Window - at;

		if (room > n)
			room = (unsigned)n;
		if (!make(window + at + room, made))
			return 0;
		forward(p, window + at, room, Window);
		check(p, room);
		p += room;
		n -= room;
		at = (at + room) & (Window - 1);
		made += room;
		if (made > Window)
			made = Window;
	}
	return overrun() ? fail("truncated") : 1;
}

int
inflate_end()
{
	unsigned char sum[4];
	int i;

	/* the blocks that end the stream, which hold no more bytes */
	while (state != Ended && copy == 0) {
		if (state == Start || state == Header) {
			if (!block())
				return 0;
		} else if (state == Stored && left == 0) {
			state = Header;
		} else if (state == Codes) {
			int sym = decode(litcode);

			if (sym != 256)
				break; /* more than the image holds: left unread
				        */
			state = Header;
		} else {
			break;
		}
	}
	if (state != Ended)
		return 1;
	bits >>= nbits % 8;
	nbits -= nbits % 8;
	for (i = 0; i < 4; i++)
		sum[i] = (unsigned char)take_bits(8);
	if (overrun())
		return fail("truncated");
	if (be(sum, 4) != (sum2 << 16 | sum1))
		return fail("the image data is damaged: its check does not "
		            "match");
	return 1;
}

/* --- deflate, of fixed codes, as a swatch needs it --------------------------
 */

static void (*to)(unsigned char);
static unsigned long outbits; /* bits not yet given, the first lowest */
static unsigned noutbits;

/* n bits of v, the first lowest */
static void
put_bits(unsigned long v, unsigned n)
{
	outbits |= (v & ((1UL << n) - 1)) << noutbits;
	noutbits += n;
	while (noutbits >= 8) {
		to((unsigned char)(outbits & 255));
		outbits >>= 8;
		noutbits -= 8;
	}
}

/* a code of n bits, the first highest, as a Huffman code is written */
static void
put_code(unsigned code, unsigned n)
{
	while (n-- > 0)
		put_bits(code >> n & 1, 1);
}

void
deflate_begin(void (*sink)(unsigned char))
{
	to = sink;
	outbits = 0;
	noutbits = 0;
	put_bits(1, 1); /* the last block */
	put_bits(1, 2); /* of fixed codes */
}

void
deflate_literal(unsigned c)
{
	if (c < 144)
		put_code(0x30 + c, 8);
	else
		put_code(0x190 + c - 144, 9);
}

/* a match of n bytes, 3 or more, from distance bytes back: in parts of
   at most 258, none under 3 */
static unsigned distance;

static void
match(unsigned long n)
{
	while (n > 0) {
		unsigned part = n > 258 ? 258 : (unsigned)n;
		unsigned s = 0;
		unsigned d = 0;

		if (n - part > 0 && n - part < 3)
			part = (unsigned)n - 3;
		while (s < 28 && Lbase[s + 1] <= part)
			s++;
		if (s < 23)
			put_code(s + 1, 7);
		else
			put_code(0xC0 + s - 23, 8);
		put_bits(part - Lbase[s], Lextra[s]);
		while (d < 29 && Dbase[d + 1] <= distance)
			d++;
		put_code(d, 5);
		put_bits(distance - Dbase[d], Dextra[d]);
		n -= part;
	}
}

void
deflate_repeat(unsigned long n)
{
	distance = 1;
	match(n);
}

void
deflate_again(unsigned long n)
{
	distance = (unsigned)n;
	match(n);
}

void
deflate_end()
{
	put_code(0, 7); /* the end of the block */
	if (noutbits > 0)
		put_bits(0, 8 - noutbits);
}
