/* SPDX-License-Identifier: MIT */
/*
 * What a run of one file and -d share: an input, a file or standard
 * input, opened and read into the palette, its format by -f or by its
 * content, -k's palette of a raw lump, and -n's count made up with black.
 */
#include <cstdio>
#include <cstdlib>

#include "palconv.h"

unsigned long kth;
int given_k;
int sniffed;
const struct format *forced;
const struct format *read_as;
const struct format *target;

int
stdin_name(const char *name)
{
	return name[0] == '-' && name[1] == '\0';
}

/* Reads the input named name into pal: 1, or 0 after its message.  The
   input is closed on every path on which it was opened. */
int
readfile(const char *name)
{
	std::FILE *f;
	int ok;

	reset();
	read_as = forced;
	sniffed = act_found = of_pixels = 0;
	if (stdin_name(name)) {
		binary_stdin();
		f = stdin;
	} else {
		/* binary: line ends and ^Z are the formats' own business */
		f = std::fopen(name, "rb");
	}
	if (f == NULL) {
		putname(stderr, name);
		std::fputs(": unable to open it", stderr);
		why(stderr);
		std::fflush(stderr);
		return 0;
	}
	ok = begin(f, name) || fail("unable to read it");
	if (ok && read_as == NULL) {
		read_as = sniff();
		sniffed = 1;
		ok = read_as != NULL;
	}
	if (ok && given_k && read_as != formats)
		ok = fail("-k picks a palette of a raw lump: this is not raw");
	/* -q N: every pixel of an image counted as it is read */
	if (ok && reduce_to != 0)
		ok = tally_begin();
	quantizing = reduce_to != 0;
	if (ok)
		ok = read_as->read();
	quantizing = 0;
	/* a reader that reads to the end cannot tell a failed read from it */
	if (ok && unreadable())
		ok = fail("unable to read it");
	if (act_found)
		read_as = format_named("act");
	if (f != stdin)
		std::fclose(f);
	if (ok && reduce_to != 0)
		ok = quantize();
	/* -n N: black to make up N */
	while (ok && pal.n < keep)
		ok = add(reinterpret_cast<const unsigned char *>("\0\0"), 255);
	/* raw and ACT hold Most colours, and the Tessimar text is raw's */
	if (ok && target != NULL && pal.n > Most &&
	    (target->write == write_raw || target->write == write_act)) {
		char after_n[96];

		std::sprintf(after_n,
		             " colours: %s holds 256; -n 256 takes the first "
		             "256, -q 256 reduces them to 256",
		             target->name);
		ok = failn("", pal.n, after_n);
	}
	return ok;
}
