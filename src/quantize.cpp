/* SPDX-License-Identifier: MIT */
/*
 * -q N: an image, or a palette of more than N colours, reduced to the N
 * colours that keep it best, each pixel remapped to its nearest one.
 *
 * Every pixel of an image is tallied as it is read, in a histogram of
 * bounded size: its cells are the exact colours while they fit, and one
 * bit a channel coarser each time they do not, each cell with its count
 * and the sums of its colours, so that its mean stays exact.  The cells
 * are cut into N boxes, each time the box whose cut at its best place on
 * one channel takes the most from the squared error (variance-based cuts),
 * and the boxes' means are then refined by rounds of k-means, weighted by
 * the cells' counts, each cell to its nearest mean.  Fully transparent
 * pixels are one colour, 0, 0, 0, 0, kept as such; partial alpha is a
 * fourth channel.
 *
 * Everything is in integers that fit 32 bits, or in pairs of them, and
 * nothing depends on the order the pixels come in, hashing or the
 * machine: every build gives the same bytes for the same image.  The
 * result has the most used colour first, ties by R, G, B and alpha.
 */
#include <cstdio>
#include <cstdlib>

#include "palconv.h"

unsigned reduce_to;
int quantizing;

/* --- numbers of 64 bits, as two of 32 --------------------------------------
 */

/* hi * 2^32 + lo, each below 2^32 whatever an unsigned long's width */
struct wide {
	unsigned long hi, lo;
};
static const unsigned long Low32 = 0xFFFFFFFFUL;

static void
wide_add(struct wide *a, unsigned long x) /* x below 2^32 */
{
	a->lo = (a->lo + x) & Low32;
	if (a->lo < x)
		a->hi++;
}

/* a += x * y, x and y below 2^32 */
static void
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
wide_muladd(struct wide *a, unsigned long x, unsigned long y)
{
	unsigned long xh = x >> 16;
	unsigned long xl = x & 0xFFFF;
	unsigned long yh = y >> 16;
	unsigned long yl = y & 0xFFFF;
	unsigned long mid1 = xh * yl;
	unsigned long mid2 = xl * yh;

	wide_add(a, xl * yl);
	wide_add(a, (mid1 & 0xFFFF) << 16);
	wide_add(a, (mid2 & 0xFFFF) << 16);
	a->hi += xh * yh + (mid1 >> 16) + (mid2 >> 16);
}

static int
wide_less(const struct wide *a, const struct wide *b)
{
	return a->hi != b->hi ? a->hi < b->hi : a->lo < b->lo;
}

/* a / d, rounded to nearest, for a quotient known to be below 2^bits */
static unsigned long
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
wide_div(struct wide a, unsigned long d, int bits)
{
	unsigned long q = 0;
	int k;

	wide_add(&a, d / 2);
	for (k = bits - 1; k >= 0; k--) {
		/* d * 2^k, as a wide number, against what is left */
		struct wide dk;

		dk.hi = k == 0 ? 0 : d >> (32 - k);
		dk.lo = (d << k) & Low32;
		if (!wide_less(&a, &dk)) {
			a.hi -= dk.hi;
			if (a.lo < dk.lo)
				a.hi--;
			a.lo = (a.lo - dk.lo) & Low32;
			q |= 1UL << k;
		}
	}
	return q;
}

/* --- the histogram -------------------------------------------------------- */

/* the most cells, a power of two, and the channel's offsets within a cell
   below 2^(8 - bits) */
static const unsigned long Cells = 131072UL;
enum { Rounds = 16 };
static unsigned long cap;          /* cells this build holds */
static int least;                  /* the fewest bits a channel comes to */
static unsigned long limit;        /* pixels the sums hold */
static unsigned long *cell_key;    /* each cell's colour, its low bits 0 */
static unsigned long *cell_w;      /* its pixels */
static unsigned long (*cell_s)[4]; /* the sums of its channels' low bits */
static unsigned long *slot;        /* 2 * cap: 1 + a cell's index, or 0 */
static unsigned long cells;
static int bits;             /* a channel's bits in a cell's colour */
static unsigned long pixels; /* those tallied, in the cells */
static unsigned long clear;  /* those fully transparent, apart */
static unsigned long run_key, run_n;
static int many; /* whether there are more than N distinct colours */

static void
drop()
{
	std::free(cell_key);
	std::free(cell_w);
	std::free(cell_s);
	std::free(slot);
}

/* room for the histogram, once: 0 if there is none */
static int
room()
{
	if (cap != 0)
		return cell_key != NULL;
	/* one object of cells' sums, and of twice as many slots */
	cap = Cells;
	while (cap > (std::size_t)-1 / sizeof *cell_s ||
	       2 * cap > (std::size_t)-1 / sizeof *slot)
		cap /= 2;
	/* at the fewest bits every colour fits: 2^(4 * least) cells */
	least = 4;
	while (least > 1 && 1UL << (4 * least) > cap)
		least--;
	/* a sum is at most limit times the largest low bits */
	limit = Low32 / ((1UL << (8 - least)) - 1);
	std::atexit(drop);
	cell_key = static_cast<unsigned long *>(
	        std::malloc((std::size_t)cap * sizeof *cell_key));
	cell_w = static_cast<unsigned long *>(
	        std::malloc((std::size_t)cap * sizeof *cell_w));
	cell_s = static_cast<unsigned long(*)[4]>(
	        std::malloc((std::size_t)cap * sizeof *cell_s));
	slot = static_cast<unsigned long *>(
	        std::malloc((std::size_t)(2 * cap) * sizeof *slot));
	if (cell_key == NULL || cell_w == NULL || cell_s == NULL ||
	    slot == NULL) {
		drop();
		cell_key = NULL;
		return 0;
	}
	return 1;
}

/* a channel's bits kept at the precision bits */
static unsigned long
mask(int b)
{
	unsigned long m = (0xFFUL << (8 - b)) & 0xFF;

	return m | m << 8 | m << 16 | m << 24;
}

static unsigned long
where(unsigned long key)
{
	unsigned long h = ((key * 2654435761UL) & Low32) >> 7 & (2 * cap - 1);

	while (slot[h] != 0 && cell_key[slot[h] - 1] != key)
		h = (h + 1) & (2 * cap - 1);
	return h;
}

/* the cells made one bit a channel coarser, those that meet merged; the
   sums of low bits gain the bits that the colour loses */
static void
coarser()
{
	unsigned long m;
	unsigned long i;
	unsigned long j = 0;
	int c;

	bits--;
	m = mask(bits);
	for (i = 0; i < 2 * cap; i++)
		slot[i] = 0;
	for (i = 0; i < cells; i++) {
		unsigned long was = cell_key[i];
		unsigned long w = cell_w[i];
		unsigned long sums[4];
		unsigned long key = was & m;
		unsigned long h = where(key);
		unsigned long t;

		for (c = 0; c < 4; c++)
			sums[c] = cell_s[i][c] + ((was >> 8 * c & 255) -
			                          (key >> 8 * c & 255)) *
			                                 w;
		if (slot[h] == 0) {
			/* j is at most i: a cell moves down, read before */
			t = j++;
			slot[h] = t + 1;
			cell_key[t] = key;
			cell_w[t] = 0;
			for (c = 0; c < 4; c++)
				cell_s[t][c] = 0;
		} else
			t = slot[h] - 1;
		cell_w[t] += w;
		for (c = 0; c < 4; c++)
			cell_s[t][c] += sums[c];
	}
	cells = j;
}

/* n pixels of the colour key in the histogram: 1, or 0 after a message */
static int
count(unsigned long key, unsigned long n)
{
	unsigned long cell;
	unsigned long h;
	unsigned long i;
	int c;

	if (key >> 24 == 0) {
		clear += n;
		return 1;
	}
	if (n > limit - pixels - clear)
		return failn("the image has more than ", limit,
		             " pixels, the most that -q reduces");
	pixels += n;
	cell = key & mask(bits);
	h = where(cell);
	if (slot[h] == 0) {
		while (cells >= cap) {
			coarser();
			cell = key & mask(bits);
		}
		h = where(cell);
		if (slot[h] == 0) {
			slot[h] = ++cells;
			cell_key[cells - 1] = cell;
			cell_w[cells - 1] = 0;
			for (c = 0; c < 4; c++)
				cell_s[cells - 1][c] = 0;
		}
	}
	i = slot[h] - 1;
	cell_w[i] += n;
	for (c = 0; c < 4; c++)
		cell_s[i][c] +=
		        ((key >> 8 * c & 255) - (cell >> 8 * c & 255)) * n;
	return 1;
}

int
tally_begin()
{
	unsigned long i;

	if (!room())
		return fail("no memory for the histogram of -q");
	for (i = 0; i < 2 * cap; i++)
		slot[i] = 0;
	cells = pixels = clear = run_n = 0;
	bits = 8;
	many = 0;
	return 1;
}

int
tally(unsigned long key)
{
	if (key >> 24 == 0)
		key = 0;
	if (run_n != 0 && key == run_key && run_n < 0xFFFFUL) {
		run_n++;
		return 1;
	}
	if (run_n != 0 && !count(run_key, run_n))
		return 0;
	run_key = key;
	run_n = 1;
	return 1;
}

void
too_distinct()
{
	many = 1;
}

/* an indexed image's palette, for its pixels' colours */
static unsigned long indexed[256];
static unsigned long nindexed;

int
index_pixels()
{
	unsigned i;

	if (!quantizing || pal.n <= reduce_to || pal.n > 256)
		return 0;
	for (i = 0; i < pal.n; i++)
		indexed[i] = colour_key(pal.rgba[i][0], pal.rgba[i][1],
		                        pal.rgba[i][2], pal.rgba[i][3]);
	nindexed = pal.n;
	pal.n = 0;
	total = 0;
	return 1;
}

int
index_colour(unsigned long i, unsigned long *key)
{
	char what[96];

	if (i < nindexed) {
		*key = indexed[i];
		return 1;
	}
	std::sprintf(what,
	             "a pixel's index, %lu, is past the palette's %lu "
	             "colours",
	             i, nindexed);
	return fail(what);
}

/* --- the cuts ------------------------------------------------------------- */

/* each cell as a point: its mean colour in sixteenths, 0 to 4,080 a
   channel, and its weight */
static unsigned short (*point)[4];
static unsigned long *weight;
static unsigned long *scaled; /* the weights the cuts use */
static unsigned long *order;  /* the points, box by box */
static unsigned long npoints;

/* A box: the points order[start .. end), their scaled weight and sums,
   and its best cut: the points whose channel axis is at most cut, in
   whole steps of 16, from the rest, which takes gain from the error. */
struct box {
	unsigned long start, end;
	unsigned long w, s[4];
	struct wide gain;
	int axis;
	unsigned cut;
};

/* the tables of the cuts and of the rounds, allocated with the points,
   since the 16-bit DOS build's static data is at most 64 KiB */
struct tables {
	struct box boxes[256];
	unsigned long bin_w[256],
	        bin_s[256][4];        /* a box's points by a channel */
	unsigned long centre[256][4]; /* in sixteenths */
	unsigned by[256];             /* the centres by one channel */
	struct wide sum[256][4];      /* a round's, of each centre */
	unsigned long total_w[256];
};
static struct tables *tab;

/* the weight and sums of a box's points */
static void
measure(struct box *b)
{
	unsigned long i;
	int c;

	b->w = 0;
	for (c = 0; c < 4; c++)
		b->s[c] = 0;
	for (i = b->start; i < b->end; i++) {
		unsigned long p = order[i];

		b->w += scaled[p];
		for (c = 0; c < 4; c++)
			b->s[c] += scaled[p] * point[p][c];
	}
}

/* the squared distance of two colours in sixteenths */
static unsigned long
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
far4(const unsigned long *a, const unsigned long *b)
{
	unsigned long d = 0;
	int c;

	for (c = 0; c < 4; c++) {
		unsigned long x = a[c] > b[c] ? a[c] - b[c] : b[c] - a[c];

		d += x * x;
	}
	return d;
}

/* The box's best cut, on each channel at each place between the whole
   values its points have: the weights of its sides times the squared
   distance of their means from the box's, summed, which is what the cut
   takes from the squared error. */
static void
best_cut(struct box *b)
{
	unsigned long mean[4];
	int axis;
	int c;

	b->gain.hi = b->gain.lo = 0;
	b->axis = -1;
	if (b->end - b->start < 2)
		return;
	for (c = 0; c < 4; c++)
		mean[c] = b->s[c] / b->w;
	for (axis = 0; axis < 4; axis++) {
		unsigned lo = 255;
		unsigned hi = 0;
		unsigned v;
		unsigned long i;
		unsigned long wa = 0;
		unsigned long sa[4];

		for (i = b->start; i < b->end; i++) {
			v = (unsigned)(point[order[i]][axis] >> 4);
			if (v < lo)
				lo = v;
			if (v > hi)
				hi = v;
		}
		if (lo == hi)
			continue;
		for (v = lo; v <= hi; v++) {
			tab->bin_w[v] = 0;
			for (c = 0; c < 4; c++)
				tab->bin_s[v][c] = 0;
		}
		for (i = b->start; i < b->end; i++) {
			unsigned long p = order[i];

			v = (unsigned)(point[p][axis] >> 4);
			tab->bin_w[v] += scaled[p];
			for (c = 0; c < 4; c++)
				tab->bin_s[v][c] += scaled[p] * point[p][c];
		}
		for (c = 0; c < 4; c++)
			sa[c] = 0;
		for (v = lo; v < hi; v++) {
			unsigned long ma[4];
			unsigned long mb[4];
			unsigned long wb;
			struct wide g;

			if (tab->bin_w[v] == 0)
				continue;
			wa += tab->bin_w[v];
			wb = b->w - wa;
			for (c = 0; c < 4; c++) {
				sa[c] += tab->bin_s[v][c];
				ma[c] = sa[c] / wa;
				mb[c] = (b->s[c] - sa[c]) / wb;
			}
			g.hi = g.lo = 0;
			wide_muladd(&g, wa, far4(ma, mean));
			wide_muladd(&g, wb, far4(mb, mean));
			if (wide_less(&b->gain, &g)) {
				b->gain = g;
				b->axis = axis;
				b->cut = v;
			}
		}
	}
}

/* box b cut at its best cut, into b and boxes[n] */
static void
cut(struct box *b, unsigned n)
{
	unsigned long i = b->start;
	unsigned long j = b->end;

	/* those at most the cut first, the rest after */
	while (i < j) {
		if ((unsigned)(point[order[i]][b->axis] >> 4) <= b->cut)
			i++;
		else {
			unsigned long t = order[i];

			order[i] = order[--j];
			order[j] = t;
		}
	}
	tab->boxes[n].start = i;
	tab->boxes[n].end = b->end;
	b->end = i;
	measure(b);
	measure(&tab->boxes[n]);
	best_cut(b);
	best_cut(&tab->boxes[n]);
}

/* up to k boxes; how many */
static unsigned
cuts(unsigned k)
{
	unsigned n = 1;

	tab->boxes[0].start = 0;
	tab->boxes[0].end = npoints;
	measure(&tab->boxes[0]);
	best_cut(&tab->boxes[0]);
	while (n < k) {
		unsigned i;
		unsigned most = 0;

		for (i = 1; i < n; i++)
			if (wide_less(&tab->boxes[most].gain,
			              &tab->boxes[i].gain))
				most = i;
		if (tab->boxes[most].axis < 0)
			break;
		cut(&tab->boxes[most], n);
		n++;
	}
	return n;
}

/* --- k-means -------------------------------------------------------------- */

static unsigned long *nearest; /* each point's centre */
static int along;              /* that channel */

static unsigned long
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
distance(unsigned long p, unsigned k)
{
	unsigned long d = 0;
	int c;

	for (c = 0; c < 4; c++) {
		unsigned long v = point[p][c];
		unsigned long x = v > tab->centre[k][c] ? v - tab->centre[k][c]
		                                        : tab->centre[k][c] - v;

		d += x * x;
	}
	return d;
}

/* the k centres in order of their channel along, with the widest spread,
   ties by their index */
static void
sort_centres(unsigned k)
{
	unsigned i;
	unsigned j;
	unsigned long spread = 0;
	int c;

	along = 0;
	for (c = 0; c < 4; c++) {
		unsigned long lo = 4080;
		unsigned long hi = 0;

		for (i = 0; i < k; i++) {
			if (tab->centre[i][c] < lo)
				lo = tab->centre[i][c];
			if (tab->centre[i][c] > hi)
				hi = tab->centre[i][c];
		}
		if (hi >= lo && hi - lo > spread) {
			spread = hi - lo;
			along = c;
		}
	}
	for (i = 0; i < k; i++) {
		unsigned t = i;

		for (j = i; j > 0 && tab->centre[tab->by[j - 1]][along] >
		                             tab->centre[t][along];
		     j--)
			tab->by[j] = tab->by[j - 1];
		tab->by[j] = t;
	}
}

/* the centre nearest point p, ties to the lowest index: the centres are
   searched outward from p's place along their channel, as far as one
   could be nearer */
static unsigned
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
nearest_centre(unsigned long p, unsigned k, unsigned guess)
{
	unsigned long v = point[p][along];
	unsigned best = guess;
	unsigned long d = distance(p, guess);
	unsigned lo = 0;
	unsigned hi = k;
	unsigned left;
	unsigned right;

	while (lo < hi) {
		unsigned mid = (lo + hi) / 2;

		if (tab->centre[tab->by[mid]][along] < v)
			lo = mid + 1;
		else
			hi = mid;
	}
	right = lo;
	left = lo;
	for (;;) {
		unsigned long dl = 0;
		unsigned long dr = 0;
		int l = left > 0;
		int r = right < k;
		unsigned t;

		if (l) {
			dl = v - tab->centre[tab->by[left - 1]][along];
			l = dl * dl <= d;
		}
		if (r) {
			dr = tab->centre[tab->by[right]][along] - v;
			r = dr * dr <= d;
		}
		if (!l && !r)
			break;
		if (l && (!r || dl <= dr))
			t = tab->by[--left];
		else
			t = tab->by[right++];
		{
			unsigned long e = distance(p, t);

			if (e < d || (e == d && t < best)) {
				d = e;
				best = t;
			}
		}
	}
	return best;
}

/* rounds of k-means from the k centres; at most Rounds, until none
   moves */
static void
refine(unsigned k)
{
	unsigned long p;
	unsigned i;
	int round;
	int c;

	for (p = 0; p < npoints; p++)
		nearest[p] = 0;
	for (round = 0; round < Rounds; round++) {
		int moved = 0;

		sort_centres(k);
		for (i = 0; i < k; i++) {
			tab->total_w[i] = 0;
			for (c = 0; c < 4; c++)
				tab->sum[i][c].hi = tab->sum[i][c].lo = 0;
		}
		for (p = 0; p < npoints; p++) {
			unsigned n = nearest_centre(p, k, (unsigned)nearest[p]);

			nearest[p] = n;
			tab->total_w[n] += weight[p];
			for (c = 0; c < 4; c++)
				wide_muladd(&tab->sum[n][c], weight[p],
				            point[p][c]);
		}
		for (i = 0; i < k; i++) {
			if (tab->total_w[i] == 0) {
				/* a centre that no point is nearest: to the
				   point farthest from its own */
				unsigned long worst = 0;
				unsigned long at = 0;

				for (p = 0; p < npoints; p++) {
					unsigned long e = distance(
					        p, (unsigned)nearest[p]);

					if (e > worst) {
						worst = e;
						at = p;
					}
				}
				if (worst == 0)
					continue;
				for (c = 0; c < 4; c++)
					tab->centre[i][c] = point[at][c];
				nearest[at] = i;
				moved = 1;
				continue;
			}
			for (c = 0; c < 4; c++) {
				unsigned long m = wide_div(tab->sum[i][c],
				                           tab->total_w[i], 13);

				if (m != tab->centre[i][c]) {
					tab->centre[i][c] = m;
					moved = 1;
				}
			}
		}
		if (!moved)
			break;
	}
}

/* --- the result ----------------------------------------------------------- */

static unsigned long used[257];
static unsigned char colour[257][4];

/* the more used first, ties by R, G, B and alpha */
static int
more_used(const void *a, const void *b) // NOLINT: qsort's comparison
{
	unsigned i = *static_cast<const unsigned *>(a);
	unsigned j = *static_cast<const unsigned *>(b);
	int c;

	if (used[i] != used[j])
		return used[i] > used[j] ? -1 : 1;
	for (c = 0; c < 4; c++)
		if (colour[i][c] != colour[j][c])
			return colour[i][c] < colour[j][c] ? -1 : 1;
	return 0;
}

/* by the cells' colours, so that the points' order is the histogram's
   own, not the order the pixels came in */
static int
by_key(const void *a, const void *b) // NOLINT: qsort's comparison
{
	unsigned long x = cell_key[*static_cast<const unsigned long *>(a)];
	unsigned long y = cell_key[*static_cast<const unsigned long *>(b)];

	return x < y ? -1 : x > y ? 1 : 0;
}

static void
free_points()
{
	std::free(point);
	std::free(weight);
	std::free(scaled);
	std::free(order);
	std::free(nearest);
	std::free(tab);
	tab = NULL;
	point = NULL;
	weight = scaled = order = nearest = NULL;
}

/* the cells as points, in order of their colours: 0 if there is no
   memory for them */
static int
make_points()
{
	unsigned long i;
	unsigned long sum_w = 0;
	int shift = 0;
	std::size_t n = (std::size_t)cells + 1;

	point = static_cast<unsigned short(*)[4]>(
	        std::malloc(n * sizeof *point));
	weight = static_cast<unsigned long *>(std::malloc(n * sizeof *weight));
	scaled = static_cast<unsigned long *>(std::malloc(n * sizeof *scaled));
	order = static_cast<unsigned long *>(std::malloc(n * sizeof *order));
	nearest =
	        static_cast<unsigned long *>(std::malloc(n * sizeof *nearest));
	tab = static_cast<struct tables *>(std::malloc(sizeof *tab));
	if (point == NULL || weight == NULL || scaled == NULL ||
	    order == NULL || nearest == NULL || tab == NULL) {
		free_points();
		return 0;
	}
	for (i = 0; i < cells; i++)
		order[i] = i;
	std::qsort(order, (std::size_t)cells, sizeof *order, by_key);
	for (i = 0; i < cells; i++) {
		unsigned long k = order[i];
		unsigned long w = cell_w[k];
		int c;

		for (c = 0; c < 4; c++) {
			unsigned long s = cell_s[k][c];
			unsigned long v = (cell_key[k] >> 8 * c & 255) + s / w;

			v = v * 16 + (s % w * 16 + w / 2) / w;
			point[i][c] = (unsigned short)(v > 4080 ? 4080 : v);
		}
		weight[i] = w;
		sum_w += w;
	}
	npoints = cells;
	/* The cuts' weights: the counts, or where they are more than 2^19
	   in all, the counts halved until they are not, none made 0: a total
	   below 2^19 + 2^17, whose sums of 4,080 at most fit 32 bits.  The
	   fewer times halved, the less a rare colour weighs more than its
	   pixels do. */
	while (sum_w >> shift > 1UL << 19)
		shift++;
	for (i = 0; i < npoints; i++) {
		scaled[i] = (weight[i] + (1UL << shift) - 1) >> shift;
		order[i] = i;
	}
	return 1;
}

/* the cells of the palette's own colours, one pixel each */
static void
tally_palette()
{
	unsigned i;

	for (i = 0; i < pal.n; i++)
		count(colour_key(pal.rgba[i][0], pal.rgba[i][1], pal.rgba[i][2],
		                 pal.rgba[i][3]),
		      1);
}

/* the k colours chosen, in colour[] with the pixels nearest each in
   used[]: those used, by their indices at by_use, how many; 0 if there is
   no memory for them */
static unsigned
choose(unsigned k, unsigned *by_use)
{
	unsigned n;
	unsigned i;
	unsigned m = 0;
	unsigned long p;
	int c;

	if (!make_points())
		return 0;
	n = cuts(k);
	for (i = 0; i < n; i++)
		for (c = 0; c < 4; c++)
			tab->centre[i][c] =
			        tab->boxes[i].s[c] / tab->boxes[i].w;
	refine(n);
	/* each centre in whole values, and the pixels nearest each */
	for (i = 0; i < n; i++) {
		for (c = 0; c < 4; c++) {
			unsigned long v = (tab->centre[i][c] + 8) >> 4;

			colour[i][c] = (unsigned char)(v > 255 ? 255 : v);
			tab->centre[i][c] = colour[i][c] * 16UL;
		}
		used[i] = 0;
	}
	sort_centres(n);
	for (p = 0; p < npoints; p++)
		used[nearest_centre(p, n, (unsigned)nearest[p])] += weight[p];
	free_points();
	/* two centres that round to one colour are one: the pixels go to
	   the first */
	for (i = 0; i < n; i++)
		if (used[i] != 0)
			by_use[m++] = i;
	return m;
}

int
quantize()
{
	unsigned k = reduce_to;
	unsigned i;
	unsigned m = 0;
	unsigned by_use[257];

	if (run_n != 0 && !count(run_key, run_n))
		return 0;
	run_n = 0;
	if (pixels == 0 && clear == 0) {
		/* a palette, or an image's: its colours, each once */
		if (pal.n <= reduce_to)
			return 1;
		tally_palette();
	} else if (!many && pal.n <= reduce_to)
		return 1;
	/* one colour for the fully transparent pixels, kept; with one
	   colour in all, the transparent one if they are the most */
	if (clear != 0 && (cells == 0 || (k == 1 && clear >= pixels)))
		k = 0;
	else if (clear != 0 && k > 1)
		k--;
	else
		clear = 0;
	if (k > 0 && (m = choose(k, by_use)) == 0)
		return fail("no memory for the colours of -q");
	if (clear != 0) {
		for (i = 0; i < 4; i++)
			colour[256][i] = 0;
		used[256] = clear;
		by_use[m++] = 256;
	}
	std::qsort(by_use, m, sizeof *by_use, more_used);
	pal.n = 0;
	for (i = 0; i < m; i++) {
		unsigned j = by_use[i];
		int c;

		for (c = 0; c < 4; c++)
			pal.rgba[pal.n][c] = colour[j][c];
		pal.name[pal.n] = 0;
		pal.n++;
	}
	return 1;
}
