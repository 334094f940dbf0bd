/* SPDX-License-Identifier: MIT */
/*
 * tesspal - convert a raw 256-colour palette to Tessimar palette text
 *
 * usage: tesspal raw-palette-file > out.pal
 *
 * The input holds 256 entries of three 8-bit components (768 bytes, no
 * header); anything after the first 768 bytes is ignored.  The output is
 * two header lines, the count line "256" and one line of three decimal
 * numbers per entry, written to standard output as text, so that line
 * ends follow the platform's convention.
 *
 * Each message on stderr is flushed as it is written: a C runtime may
 * buffer stderr in full when it is not a console (Windows' does), and a
 * message must not wait for the flush at exit, nor come out in pieces.
 */
#include <cstdio>
#include <cstdlib>

static unsigned char pal[768];

static const char Header1[] = "Tessimar Palette File";
static const char Header2[] = "0100";

int
main(int argc, char *argv[])
{
	std::FILE *in;
	std::size_t i;

	if (argc < 2) {
		std::fputs("Usage: tesspal <raw-palette-file>\n", stderr);
		std::fflush(stderr);
		std::exit(1);
	}

	/* binary: CR LF and ^Z are palette data, not line or file ends */
	in = std::fopen(argv[1], "rb");
	if (in == NULL) {
		std::fprintf(stderr, "Unable to open palette file: '%s'\n",
		             argv[1]);
		std::fflush(stderr);
		std::exit(1);
	}
	if (std::fread(pal, sizeof pal, 1, in) != 1) {
		std::fclose(in);
		std::fputs("Unable to read palette.\n", stderr);
		std::fflush(stderr);
		std::exit(1);
	}

	std::printf("%s\n", Header1);
	std::printf("%s\n", Header2);
	std::printf("256\n");
	for (i = 0; i < sizeof pal; i += 3)
		std::printf("%d %d %d\n", pal[i], pal[i + 1], pal[i + 2]);

	/* a full disk or a closed stdout must not pass for a conversion */
	if (std::fflush(stdout) == EOF || std::ferror(stdout)) {
		std::fclose(in);
		std::fputs("Unable to write palette text.\n", stderr);
		std::fflush(stderr);
		std::exit(1);
	}

	std::fclose(in);
	std::exit(0);
}
