/* SPDX-License-Identifier: MIT */
/*
 * What standard C++ cannot do, for each system, in one place: put
 * standard input and output in binary mode, so that a 0x0A byte gains no
 * CR on Windows and DOS; tell whether standard output is a terminal; tell
 * whether two names are one file; replace a file by another; and give a
 * number that tells this run from others; and why a call into the system
 * failed, in its words.
 *
 * On Windows a console is what GetConsoleMode accepts, since _isatty is
 * true for NUL as well.  On DOS isatty is true for NUL too: there stdout's
 * device word tells, in which bit 7 means a device and bit 1 then console
 * output (for a file the low bits are its drive, so bit 1 alone means
 * nothing).  The console has both; NUL has only bit 7.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "palconv.h"

void
why(std::FILE *f)
{
	if (errno != 0)
		std::fprintf(f, ": %s", std::strerror(errno));
	std::fputc('\n', f);
}

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <windows.h>

/* MinGW's C runtime expands * and ? in the arguments, which cmd.exe
   leaves as they are, when the program asks for it so */
int _dowildcard = -1; // NOLINT: the C runtime's own name

void
binary_stdin()
{
	(void)_setmode(_fileno(stdin), _O_BINARY);
}

void
binary_stdout()
{
	(void)_setmode(_fileno(stdout), _O_BINARY);
}

int
terminal_stdout()
{
	DWORD mode;
	return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

/* a file's volume and index, which no other file has at the same time */
static int
identity(const char *name, BY_HANDLE_FILE_INFORMATION *info)
{
	HANDLE h = CreateFileA(
	        name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
	        NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
	BOOL ok;

	if (h == INVALID_HANDLE_VALUE)
		return 0;
	ok = GetFileInformationByHandle(h, info);
	CloseHandle(h);
	return ok != 0;
}

int
same_file(const char *a, const char *b)
{
	BY_HANDLE_FILE_INFORMATION x;
	BY_HANDLE_FILE_INFORMATION y;

	return identity(a, &x) && identity(b, &y) &&
	       x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
	       x.nFileIndexHigh == y.nFileIndexHigh &&
	       x.nFileIndexLow == y.nFileIndexLow;
}

unsigned long
run_id()
{
	return GetCurrentProcessId();
}

/* rename() will not replace a file on Windows */
int
replace_file(const char *from, const char *to)
{
	return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}

#elif defined(__MSDOS__) || defined(__DOS__)
#include <dos.h>
#include <fcntl.h>
#include <io.h>

void
binary_stdin()
{
	(void)setmode(fileno(stdin), O_BINARY);
}

void
binary_stdout()
{
	(void)setmode(fileno(stdout), O_BINARY);
}

int
terminal_stdout()
{
	union REGS r;

	/* IOCTL 4400h, stdout's device word; a failed call leaves DX 0 */
	r.w.ax = 0x4400;
	r.w.bx = 1;
	r.w.dx = 0;
	intdos(&r, &r);
	return (r.w.dx & 0x82) == 0x82;
}

/* DOS has no links: one file has one full name, in either case */
int
same_file(const char *a, const char *b)
{
	static char x[144];
	static char y[144];
	std::size_t i;

	if (_fullpath(x, a, sizeof x) == NULL ||
	    _fullpath(y, b, sizeof y) == NULL)
		return 0;
	for (i = 0; x[i] != '\0'; i++)
		if (x[i] != y[i] &&
		    !(x[i] >= 'a' && x[i] <= 'z' && y[i] == x[i] - 'a' + 'A') &&
		    !(x[i] >= 'A' && x[i] <= 'Z' && y[i] == x[i] - 'A' + 'a'))
			return 0;
	return y[i] == '\0';
}

/* one program runs at a time */
unsigned long
run_id()
{
	return 0;
}

/* rename() will not replace a file on DOS */
int
replace_file(const char *from, const char *to)
{
	std::remove(to);
	return std::rename(from, to) == 0;
}

#else
#include <sys/stat.h>
#include <unistd.h>

void
binary_stdin()
{
}

void
binary_stdout()
{
}

int
terminal_stdout()
{
	return isatty(STDOUT_FILENO);
}

/* a file's device and inode, which no other file has at the same time */
int
same_file(const char *a, const char *b)
{
	struct stat x;
	struct stat y;

	return stat(a, &x) == 0 && stat(b, &y) == 0 && x.st_dev == y.st_dev &&
	       x.st_ino == y.st_ino;
}

unsigned long
run_id()
{
#if defined(__wasi__)
	return 0; /* WASI has no processes: one program runs in its host */
#else
	return (unsigned long)getpid();
#endif
}

int
replace_file(const char *from, const char *to)
{
	return std::rename(from, to) == 0;
}
#endif
