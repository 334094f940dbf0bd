/* SPDX-License-Identifier: MIT */
/*
 * palconv - convert a palette between the formats paint programs read
 *
 * usage: palconv -t FORMAT [-f FORMAT] [-k K] [-n N|-q N] [-s S] FILE > OUT
 *        palconv -t FORMAT [-f FORMAT] [-k K] [-n N|-q N] [-s S] -d DIR FILE...
 *        palconv -i [-f FORMAT] [-k K] [-n N] FILE
 *
 * A palette is 1 to 65,535 colours, each R, G, B and alpha, each with a
 * name or none, and the palette may have a name: a reader fills what its
 * format holds, and a writer writes what its format can hold; raw and
 * ACT hold 256 colours, and a larger palette is refused for them.  The
 * input's format is found by its content (formats.cpp), unless -f names
 * it; -k K takes palette K of a raw lump; -n N makes the palette N
 * colours; -q N reduces an image, or a larger palette, to the N colours
 * that keep it best (quantize.cpp).  The whole input is read and checked before
 * anything is written: a fault gives one "FILE:LINE:" message for a text
 * format, "FILE:" for a binary one, and nothing on standard output.  Binary
 * output is refused on a terminal.  -d writes each FILE's result in DIR
 * (batch.cpp); -i says what palconv finds in FILE.
 */
#include <cstdio>
#include <cstdlib>

#include "palconv.h"

static const char Usage[] =
        "Usage: palconv -t FORMAT [-f FORMAT] [-k K] [-n N|-q N] [-s S] "
        "[-d DIR] FILE...\n"
        "       palconv -i [-f FORMAT] [-k K] [-n N] FILE\n";
static const char Formats[] = "raw, act, gpl, hex, txt, riff, png, aco or ase";
static const char Version[] = "palconv 1.0.0\n";

/* A fault in the command line: what, arg in quotes if given, then the
   usage, status 1. */
static void
usage(const char *what, const char *arg)
{
	if (what != NULL && arg != NULL) {
		std::fprintf(stderr, "palconv: %s'", what);
		putname(stderr, arg);
		std::fputs("'\n", stderr);
	} else if (what != NULL)
		std::fprintf(stderr, "palconv: %s\n", what);
	std::fputs(Usage, stderr);
	std::fflush(stderr);
	std::exit(1);
}

/* the format named name, which must be written if to is set */
static const struct format *
format_of(const char *name, int to)
{
	const struct format *f = format_named(name);

	if (f == NULL || (to && f->write == NULL)) {
		if (f == NULL) {
			std::fputs("palconv: unknown format '", stderr);
			putname(stderr, name);
			std::fprintf(stderr, "': %s", Formats);
		} else
			std::fprintf(stderr,
			             "palconv: %s is read, not "
			             "written: -t takes %s",
			             name, Formats);
		std::fputs("; read also gif, bmp, pcx, tga and aseprite\n",
		           stderr);
		std::fflush(stderr);
		std::exit(1);
	}
	return f;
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

/* the number at s, from least to most; else the usage, with what */
static unsigned long
number(const char *s, unsigned long least, unsigned long most, const char *what)
{
	unsigned long n = 0;
	const char *p;

	for (p = s; *p >= '0' && *p <= '9' && n <= most; p++)
		n = n * 10 + (unsigned long)(*p - '0');
	if (*p != '\0' || p == s || n < least || n > most)
		usage(what, s);
	return n;
}

/* a full disk or a closed stdout must not pass for a conversion */
static void
flushed()
{
	if (std::fflush(stdout) == EOF || std::ferror(stdout)) {
		std::fputs("palconv: unable to write the palette", stderr);
		why(stderr);
		std::fflush(stderr);
		std::exit(1);
	}
}

int
main(int argc, char *argv[])
{
	const struct format *to = NULL;
	const char *dir = NULL;
	int info = 0;
	int i;
	int files;
	int j;

	if (argc < 2)
		usage(NULL, NULL);
	for (i = 1; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; i++) {
		const char *a = argv[i];

		if (a[1] == '-' && a[2] == '\0') {
			i++;
			break;
		}
		if ((a[1] == 'h' && a[2] == '\0') ||
		    (a[1] == '-' && after(a + 2, "help") != NULL &&
		     a[6] == '\0')) {
			std::printf("%s  FORMAT: %s; read also gif, bmp, pcx, "
			            "tga and aseprite\n",
			            Usage, Formats);
			flushed();
			std::exit(0);
		}
		if (a[1] == '-' && after(a + 2, "version") != NULL &&
		    a[9] == '\0') {
			std::fputs(Version, stdout);
			flushed();
			std::exit(0);
		}
		if (a[1] == 't') {
			to = format_of(value(argc, argv, &i), 1);
		} else if (a[1] == 'f') {
			forced = format_of(value(argc, argv, &i), 0);
		} else if (a[1] == 'k') {
			kth = number(value(argc, argv, &i), 0, 99999999UL,
			             "-k takes a number from 0, not ");
			given_k = 1;
		} else if (a[1] == 'n') {
			keep = (unsigned)number(value(argc, argv, &i), 1, Limit,
			                        "-n takes a number from 1 to "
			                        "65535, not ");
		} else if (a[1] == 'q') {
			reduce_to =
			        (unsigned)number(value(argc, argv, &i), 1, Most,
			                         "-q takes a number from 1 to "
			                         "256, not ");
		} else if (a[1] == 's') {
			scale = (unsigned)number(value(argc, argv, &i), 1, 64,
			                         "-s takes a number from 1 to "
			                         "64, not ");
		} else if (a[1] == 'd') {
			dir = value(argc, argv, &i);
		} else if (a[1] == 'i' && a[2] == '\0') {
			info = 1;
		} else {
			usage("unknown option ", a);
		}
	}
	files = argc - i;
	if (to == NULL && !info)
		usage("-t FORMAT is missing", NULL);
	if (files == 0)
		usage("FILE is missing", NULL);
	if (info && (to != NULL || dir != NULL || scale != 1 || reduce_to != 0))
		usage("-i takes no -t, -q, -s or -d", NULL);
	if (keep != 0 && reduce_to != 0)
		usage("-n and -q: the first N colours, or the N that keep it "
		      "best, not both",
		      NULL);
	if (to != NULL && scale != 1 && to != format_named("png"))
		usage("-s scales a PNG: it needs -t png", NULL);
	if (dir == NULL && files > 1)
		usage("one FILE only, or -d DIR, not also ", argv[i + 1]);
	for (j = i; j < argc && files > 1; j++)
		if (stdin_name(argv[j]))
			usage("- (standard input) is read alone, not with "
			      "other files",
			      NULL);

	if (!hold()) {
		std::fputs("palconv: no memory for a palette\n", stderr);
		std::fflush(stderr);
		std::exit(1);
	}
	target = to;
	if (dir != NULL)
		std::exit(batch(to, dir, argv + i, (unsigned long)files));
	if (info) {
		/* past the most, -i counts what it can and says so */
		counting = 1;
		if (!readfile(argv[i]))
			std::exit(1);
		std::printf("%s, %s", read_as->name,
		            keep == 0 && total > pal.n ? "more than " : "");
		commas(stdout, pal.n);
		std::printf(" colour%s%s%s%s\n", pal.n == 1 ? "" : "s",
		            alpha() ? ", alpha" : "", names() ? ", names" : "",
		            of_pixels && total > Most
		                    ? "; -q N reduces them to N"
		                    : "");
		flushed();
		std::exit(0);
	}
	if (to->binary && terminal_stdout()) {
		std::fputs("palconv: will not write a binary palette to a "
		           "terminal.\n",
		           stderr);
		std::fflush(stderr);
		std::exit(1);
	}
	if (!readfile(argv[i]))
		std::exit(1);
	if (to->binary)
		binary_stdout();
	to->write(stdout);
	flushed();
	std::exit(0);
}
