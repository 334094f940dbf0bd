/* SPDX-License-Identifier: MIT */
/*
 * other-program - the tests' stand-in for a Windows program that writes a
 * palette to standard output: it copies the file that the environment
 * variable TESSPAL_STAND_IN names to stdout, in binary mode, byte for byte.
 */
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>

int
main()
{
	static char buf[4096];
	const char *name = std::getenv("TESSPAL_STAND_IN");
	std::FILE *in = name != NULL ? std::fopen(name, "rb") : NULL;
	std::size_t n;

	if (in == NULL) {
		std::fputs("other-program: set TESSPAL_STAND_IN\n", stderr);
		std::exit(2);
	}
	_setmode(_fileno(stdout), _O_BINARY);
	while ((n = std::fread(buf, 1, sizeof buf, in)) > 0)
		std::fwrite(buf, 1, n, stdout);
	std::fclose(in);
	std::exit(std::fflush(stdout) == 0 ? 0 : 1);
}
