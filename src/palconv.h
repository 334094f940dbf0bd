/* SPDX-License-Identifier: MIT */
/*
 * What palconv's parts share: the palette, the input it is read from, the
 * messages, and each format's reader and writer.
 *
 * A reader fills pal from the input and returns 1, or says what is wrong
 * with fail() or fault() and returns what they return, 0.  Nothing may be
 * written to standard output before it returns.  A writer writes pal to
 * out, and its errors are found by the caller, once, at the end.
 *
 * Sizes are kept for the 16-bit DOS build too, where int and size_t are
 * 16 bits and one object is at most 64 KiB: a count that may pass 65,535
 * is an unsigned long.
 */
#ifndef PALCONV_H
#define PALCONV_H

#include <cstdio>

/* --- the palette ---------------------------------------------------------- */

enum {
	Limit = 65535, /* colours in a palette, at most */
	Most = 256,    /* colours of a raw palette, an ACT, an indexed PNG, and
	                  for now of the distinct colours of a truecolour one */
	Namesize = 64  /* a name's bytes, its ending NUL included */
};

/*
 * N colours, 1 to 65,535, each R, G, B and alpha (255: opaque), each with
 * a name or none, and the palette's own name or none.  Names are UTF-8
 * with no control bytes, at most 63 bytes, cut between characters.
 *
 * The colours are allocated, and grown as a reader adds them; the names
 * stand one after another in one pool, each ending in its NUL, and a
 * colour without one starts at byte 0, the empty name they share.  hold()
 * makes room for Most colours before the first input, so that a reader
 * that sets pal.n itself may fill that many.  The 16-bit DOS build holds
 * fewer: one object there is at most 64 KiB (holds()).
 */
struct palette {
	unsigned n;
	unsigned char (*rgba)[4]; /* n colours, in room for more */
	std::size_t *name;        /* colour i's name at names + name[i] */
	char *names;              /* the pool */
	char title[Namesize];
};
extern struct palette pal;

extern unsigned keep;       /* -n N: the count to make, or 0 */
extern unsigned long kth;   /* -k K: which palette of a raw lump */
extern int given_k;         /* whether -k was given */
extern int sniffed;         /* whether the content told the format */
extern int act_found;       /* whether a file found raw is a colour table */
extern unsigned long total; /* colours the input held, past the most too */
extern int counting;        /* -i: colours past the most are counted, and
                               only counted */

/* room for Most colours and their names, before the first input: 0 if
   there is no memory for them */
int hold();
/* the most colours this build holds: Limit, or fewer where an object of
   Limit colours cannot be */
unsigned holds();
/* an empty palette, for the next input */
void reset();
/* one more colour, its R, G and B at rgb; 0, with a message, when the
   input holds too many, or there is no memory for it */
int add(const unsigned char *rgb, unsigned alpha);
/* the name of the colour last added, a place of Namesize bytes, valid
   until the next add() (one that nothing keeps, for a colour past those
   kept) */
char *lastname();
/* colour i's name */
const char *nameof(unsigned i);
/* to, a name, set to n bytes at s made UTF-8: a byte that is not UTF-8
   is read as Windows' Latin-1, each control byte is a space, blanks at
   either end are dropped, and it is cut to Namesize - 1 bytes */
void setname(char *to, const char *s, std::size_t n);
/* to, a name, with one more character, code point cp (a control is a
   space, and what is no character U+FFFD); 0 if it does not fit, and then
   the caller adds no more, so that the name is cut between characters */
int addcp(char *to, unsigned long cp);
/* a text that ended with no colour in it */
int none();
/* the length of the string s */
std::size_t length(const char *s);
/* whether some colour is not opaque, and whether some has a name */
int alpha();
int names();

/* --- the input ------------------------------------------------------------ */

extern const char *path;   /* the input's name, as typed */
extern unsigned long line; /* the text line last read, from 1 */
extern char text[1024];    /* that line, without its line end */
extern int longer;         /* whether the line was longer than that */

/* Reading starts: the input's first Headsize bytes, or all of a shorter
   input, are read, for finding its format; 0 if reading failed, or after
   a message if there is no memory for them.  A head shorter than
   Headsize is the whole input. */
enum { Headsize = 16384 };
int begin(std::FILE *f, const char *name);
/* the input's first bytes, before anything is read: n of them */
const unsigned char *head(std::size_t *n);
/* whether reading the input failed, which its end hides from a reader
   that reads to it */
int unreadable();
/* the next byte, or EOF at the end (a read error ends it too) */
int next();
/* n bytes into p; 0 if the input ends first */
int take(unsigned char *p, std::size_t n);
/* n bytes passed over; 0 if the input ends first */
int pass(unsigned long n);
/* n bytes, little-endian or big-endian; only after take() of them */
unsigned long le(const unsigned char *p, int n);
unsigned long be(const unsigned char *p, int n);

/* how many bytes have been read */
unsigned long consumed();
/* the input's size, in bytes, where nothing more is to be read of it */
unsigned long input_size();

/*
 * The next text line, without its LF or CR LF: 1, 0 at the end of the
 * text, -1 after a fault.  A UTF-8 byte order mark before line 1 is
 * passed over.  A control byte but tab and CR is a fault at its line.
 * After again(), the line last read is given once more.
 */
int readline();
void again();

/* the name s on f, each control byte in it shown escaped (a\nb.gpl, \x1B), so
   that a message stays one line */
void putname(std::FILE *f, const char *s);
/* "FILE: what" on standard error, or "FILE:LINE: what"; both return 0.
   If reading itself failed, the message says so instead. */
int fail(const char *what);
int fault(const char *what);
/* "FILE: before N after", N with commas past 999 */
int failn(const char *before, unsigned long n, const char *after_n);
/* n with commas, as "3,214" */
void commas(std::FILE *f, unsigned long n);
/* n with commas, as "3,214", at to; the end */
char *grouped(char *to, unsigned long n);

/* --- text lines ----------------------------------------------------------- */

int blank(char c);
const char *skip(const char *p); /* past the blanks */
int empty(const char *p);        /* only blanks left */
const char *after(const char *p, const char *want);
int hexdigit(char c);
/* n hex digits at p as n / 2 bytes into out; 0 if they are not */
int hexbytes(const char *p, std::size_t n, unsigned char *out);

/* --- writing -------------------------------------------------------------- */

void put16le(std::FILE *out, unsigned long v);
void put32le(std::FILE *out, unsigned long v);
void put16be(std::FILE *out, unsigned long v);
void put32be(std::FILE *out, unsigned long v);
/* the palette's name, or the input's file name without its folders and
   its last extension; n bytes, valid UTF-8, no control bytes */
const char *title(std::size_t *n);

/* --- the formats ---------------------------------------------------------- */

/* the text formats: GIMP, hex list, Paint.NET */
int read_gpl();
void write_gpl(std::FILE *out);
int read_hex();
void write_hex(std::FILE *out);
int read_txt();
void write_txt(std::FILE *out);
/* a ; comment line of Paint.NET's at p, which may name the palette */
void txt_comment(const char *p);

/* the binary palettes: raw, Photoshop's colour table, RIFF */
int read_raw();
void write_raw(std::FILE *out);
int read_act();
void write_act(std::FILE *out);
int looks_riff(const unsigned char *h, std::size_t n);
int read_riff();
void write_riff(std::FILE *out);

/* Photoshop's and Adobe's swatches */
int looks_aco(const unsigned char *h, std::size_t n);
int read_aco();
void write_aco(std::FILE *out);
int looks_ase(const unsigned char *h, std::size_t n);
int read_ase();
void write_ase(std::FILE *out);

/* PNG: any image's palette, read; a swatch image, written */
extern unsigned scale; /* -s S: each cell S by S pixels */
int looks_png(const unsigned char *h, std::size_t n);
int read_png();
void write_png(std::FILE *out);

/* the palettes of GIF, BMP and PCX images, or the colours of their
   pixels */
int looks_gif(const unsigned char *h, std::size_t n);
int read_gif();
int looks_bmp(const unsigned char *h, std::size_t n);
int read_bmp();
int looks_pcx(const unsigned char *h, std::size_t n);
int read_pcx();

/* TGA: its colour map, or the colours of its pixels */
int looks_tga(const unsigned char *h, std::size_t n);
int read_tga();

/* an Aseprite sprite: its first frame's palette */
int looks_aseprite(const unsigned char *h, std::size_t n);
int read_aseprite();

/*
 * An image's distinct colours in the order they first appear, rows top
 * to bottom, each left to right, into pal: colours_begin() with the
 * order the rows come in, colour_at() for each pixel, its
 * colour made a key by colour_key(), then colours_end(), which puts them
 * in order and keeps -n's N (0 after a message if there is no memory to).
 * colour_at() returns 0 after its message for a colour past the most
 * this build holds (65,535), which -i only counts; colours_full() says
 * when -n's N, or for -i more than the most, are found and the rest of
 * the image need not be read.
 */
struct place {
	unsigned long x, y; /* a pixel's, from the top left */
};
enum {
	Rows_in_order, /* top to bottom */
	Rows_upward,   /* bottom to top */
	Rows_any       /* in any order: an interlaced PNG's passes */
};
void colours_begin(int rows);
extern int of_pixels; /* whether the palette is an image's colours */
unsigned long colour_key(unsigned r, unsigned g, unsigned b, unsigned a);
int colour_at(unsigned long key, const struct place *at);
int colours_full();
int colours_end();
/* a row of n pixels of 8-bit RGB (3 bytes a pixel; one whose key is
   clear made transparent, none if clear is 0) or RGBA (4), the first at
   the place row, each dx to the right of the one before it, as
   colour_at() of each would take it */
int colours_rgb(const unsigned char *p, unsigned long n,
                const struct place *row, unsigned dx, unsigned long clear);
int colours_rgba(const unsigned char *p, unsigned long n,
                 const struct place *row, unsigned dx);
/*
 * -q N: the palette reduced to N colours (quantize.cpp).  While an image
 * is read, quantizing is set and colour_at() gives tally() every pixel;
 * too_distinct() says that the image has more than N colours, and the
 * distinct ones need no longer be kept.  quantize(), after the input is
 * read, makes pal the N colours that keep it best, unless it holds no
 * more than N: 1, or 0 after a message.
 */
extern unsigned reduce_to; /* -q N, or 0 */
/* whether every pixel's colour is tallied: a reader's fast way past a
   colour met must then give colour_at() each pixel too */
extern int quantizing;
int tally_begin();
int tally(unsigned long key);
void too_distinct();
int quantize();
/* An indexed image's pixels under -q: whether they are to be read, its
   palette, which pal holds, then the table their indices look up, and pal
   emptied for their colours as a true-colour image's; index_colour()
   gives index i's colour as a key, or 0 after a message for an index past
   the palette. */
int index_pixels();
int index_colour(unsigned long i, unsigned long *key);

/* a row of an image, bytes long, allocated; NULL if this build cannot
   hold it or there is no memory, which no_row() then says, naming the
   image's width, and returns 0 */
unsigned char *image_row(unsigned long bytes);
int no_row(unsigned long width);

/* inflate: the zlib stream of a PNG's image data, a part at a time, its
   bytes a block at a time from source, which sets its pointer to the next
   block and returns its length, 0 at the stream's end */
void inflate_begin(std::size_t (*source)(const unsigned char **));
/* n more bytes of the stream into p: 1, or 0 with a message */
int inflate(unsigned char *p, std::size_t n);
/* the stream's end and its check: 1, or 0 with a message */
int inflate_end();

/* deflate, of fixed codes, as a swatch needs it: one last block, each
   byte given to sink as it is made */
void deflate_begin(void (*sink)(unsigned char));
void deflate_literal(unsigned c);
/* the last byte n times more, and the last n bytes again; n of 3 or
   more, and for the second at most 32,768 */
void deflate_repeat(unsigned long n);
void deflate_again(unsigned long n);
/* the block's end, and the last byte's bits */
void deflate_end();

/*
 * One row a format: its name, the end of its file's name (as the page and
 * -d name them), how its signature is known (NULL: by other rules), its
 * reader, its writer (NULL: palconv reads it only), and whether it is
 * binary or text.
 */
struct format {
	const char *name;
	const char *ext;
	int (*looks)(const unsigned char *h, std::size_t n);
	int (*read)();
	void (*write)(std::FILE *out);
	int binary;
};
extern const struct format formats[];
extern const std::size_t nformats;
/* the format named name, or NULL */
const struct format *format_named(const char *name);
/* the input's format by its content, or NULL after a message */
const struct format *sniff();
/* whether a file whose head is n bytes may be raw by its size */
int raw_sized(std::size_t n);

/* the input named name read into pal, with -f, -k and -n: 1, or 0 after
   its message; read_as is then the format it was read as */
extern const struct format *forced;  /* -f, or NULL: by content */
extern const struct format *read_as; /* the format last read */
/* the format it is read for, -t, or NULL (-i): raw and act refuse a
   palette of more than Most colours, by name */
extern const struct format *target;
int readfile(const char *name);
/* whether name is -, standard input */
int stdin_name(const char *name);
/* -d DIR: each of n files converted to DIR; the exit status */
int batch(const struct format *to, const char *dir, char **files,
          unsigned long n);

/* whether a > b, for sizes known as the program is compiled (a word's
   bytes, a pixel's): a call, which no compiler takes for a constant test
   and warns of its branch never taken */
inline int
over(unsigned long a, unsigned long b)
{
	return a > b;
}

/* --- the system ----------------------------------------------------------- */

void binary_stdin();
void binary_stdout();
int terminal_stdout();
/* A file's identity, which no other file has at the same time: its device
   and inode, its volume and index on Windows; on DOS, which has no links,
   a hash of its full name, in which two files could meet only by
   refusing a result, never by replacing an input. */
struct fileid {
	unsigned long w[4];
};
enum { Nothing = 0, Afile = 1, Afolder = 2 };
/* what name is, links followed, Afile (anything but a folder) or
   Afolder, with its identity in id; Nothing if it cannot be looked up */
int identify(const char *name, struct fileid *id);
/* standard input's identity: 1, or 0 where it has none */
int identify_stdin(struct fileid *id);
int same_id(const struct fileid *a, const struct fileid *b);
/* The names in the folder dir, one a call of list_next(), in the
   system's order, until NULL; list_open() is 0 if the folder cannot be
   read (why() says why).  One folder at a time; list_close() after. */
int list_open(const char *dir);
const char *list_next();
void list_close();
/* the folder name made, or there already: 1, or 0 (why() says why) */
int make_folder(const char *name);
/* Under -d: SIGPIPE ignored, so that a closed standard error ends no
   run; and SIGINT, SIGTERM and SIGHUP (Ctrl+C and Ctrl+Break on Windows)
   end the run with their own status, the file that doomed() names
   removed first (on Windows, the file being written is finished and put
   in place first). */
void batch_signals();
/* name, a result on its way, which nothing may change until doomed(NULL)
   says it is in place or gone */
void doomed(const char *name);
/* why() then says nothing, until a call into the system fails */
void no_why();
/* name removed, why() kept as it was */
void discard(const char *name);
/* a number that tells this run from others at the same time */
unsigned long run_id();
/* from replaces to, which may exist; 0 if it cannot */
int replace_file(const char *from, const char *to);
/* ": why" the last call into the system failed, in the system's words
   (where it said), and the line's end, on f */
void why(std::FILE *f);

#endif
