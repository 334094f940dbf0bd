/* SPDX-License-Identifier: MIT */
/*
 * What standard C++ cannot do, for each system, in one place: put
 * standard input and output in binary mode, so that a 0x0A byte gains no
 * CR on Windows and DOS; tell whether standard output is a terminal; tell
 * a file's identity, by which two names of one file are told; list a
 * folder and make one; replace a file by another; give a number that
 * tells this run from others; end a run by a signal with nothing half
 * written left; and why a call into the system failed, in its words.
 *
 * On Windows a console is what GetConsoleMode accepts, since _isatty is
 * true for NUL as well.  On DOS isatty is true for NUL too: there stdout's
 * device word tells, in which bit 7 means a device and bit 1 then console
 * output (for a file the low bits are its drive, so bit 1 alone means
 * nothing).  The console has both; NUL has only bit 7.
 */
/* readdir and stat with 64-bit inode numbers and sizes on 32-bit Linux
   too (armhf, armel, i686), where they would fail on such a file system
   with EOVERFLOW */
#define _FILE_OFFSET_BITS 64 // NOLINT: the C library's own name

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

void
no_why()
{
	errno = 0;
}

void
discard(const char *name)
{
	int e = errno;

	std::remove(name);
	errno = e;
}

int
same_id(const struct fileid *a, const struct fileid *b)
{
	return a->w[0] == b->w[0] && a->w[1] == b->w[1] && a->w[2] == b->w[2] &&
	       a->w[3] == b->w[3];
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

/* the C library's errno for what Windows last said, where one fits */
static void
from_windows()
{
	switch (GetLastError()) {
	case ERROR_FILE_NOT_FOUND:
	case ERROR_PATH_NOT_FOUND:
		errno = ENOENT;
		break;
	case ERROR_ACCESS_DENIED:
	case ERROR_SHARING_VIOLATION:
		errno = EACCES;
		break;
	case ERROR_DISK_FULL:
	case ERROR_HANDLE_DISK_FULL:
		errno = ENOSPC;
		break;
	case ERROR_FILENAME_EXCED_RANGE:
		errno = ENAMETOOLONG;
		break;
	case ERROR_ALREADY_EXISTS:
	case ERROR_FILE_EXISTS:
		errno = EEXIST;
		break;
	case ERROR_DIRECTORY:
		errno = ENOTDIR;
		break;
	default:
		errno = 0;
	}
}

/* the volume and index of what a handle is open on */
static int
by_handle(HANDLE h, struct fileid *id)
{
	BY_HANDLE_FILE_INFORMATION info;

	if (GetFileInformationByHandle(h, &info) == 0)
		return Nothing;
	id->w[0] = info.dwVolumeSerialNumber;
	id->w[1] = info.nFileIndexHigh;
	id->w[2] = info.nFileIndexLow;
	id->w[3] = 0;
	return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Afolder
	                                                               : Afile;
}

int
identify(const char *name, struct fileid *id)
{
	HANDLE h = CreateFileA(
	        name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
	        NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
	int what;

	if (h == INVALID_HANDLE_VALUE)
		return Nothing;
	what = by_handle(h, id);
	CloseHandle(h);
	return what;
}

int
identify_stdin(struct fileid *id)
{
	return by_handle(GetStdHandle(STD_INPUT_HANDLE), id) != Nothing;
}

static HANDLE found = INVALID_HANDLE_VALUE;
static WIN32_FIND_DATAA entry;
static int first; /* whether entry holds a name not yet given */

int
list_open(const char *dir)
{
	static char pattern[MAX_PATH + 2];
	std::size_t n = std::strlen(dir);

	if (n == 0 || n + 2 >= sizeof pattern) {
		errno = ENAMETOOLONG;
		return 0;
	}
	std::memcpy(pattern, dir, n);
	if (dir[n - 1] != '/' && dir[n - 1] != '\\')
		pattern[n++] = '\\';
	pattern[n++] = '*';
	pattern[n] = '\0';
	found = FindFirstFileA(pattern, &entry);
	if (found == INVALID_HANDLE_VALUE) {
		from_windows();
		return 0;
	}
	first = 1;
	return 1;
}

const char *
list_next()
{
	if (!first && FindNextFileA(found, &entry) == 0)
		return NULL;
	first = 0;
	return entry.cFileName;
}

void
list_close()
{
	if (found != INVALID_HANDLE_VALUE)
		FindClose(found);
	found = INVALID_HANDLE_VALUE;
}

int
make_folder(const char *name)
{
	struct fileid id;

	if (CreateDirectoryA(name, NULL) != 0)
		return 1;
	from_windows();
	return identify(name, &id) == Afolder;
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
	if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0)
		return 1;
	from_windows();
	return 0;
}

/*
 * Ctrl+C and Ctrl+Break come in a thread of their own, while the run
 * goes on: the handler waits for the result being written to be put in
 * place, stops the next from being begun, and lets Windows end the
 * process as it would have (STATUS_CONTROL_C_EXIT).
 */
static CRITICAL_SECTION writing;
static volatile LONG stopping;

static BOOL WINAPI
on_break(DWORD what)
{
	if (what != CTRL_C_EVENT && what != CTRL_BREAK_EVENT)
		return FALSE;
	EnterCriticalSection(&writing);
	InterlockedExchange(&stopping, 1);
	LeaveCriticalSection(&writing);
	return FALSE;
}

void
batch_signals()
{
	InitializeCriticalSection(&writing);
	SetConsoleCtrlHandler(on_break, TRUE);
}

void
doomed(const char *name)
{
	if (name == NULL) {
		LeaveCriticalSection(&writing);
		return;
	}
	EnterCriticalSection(&writing);
	if (stopping != 0) {
		LeaveCriticalSection(&writing);
		Sleep(INFINITE); /* until Windows ends the process */
	}
}

#elif defined(__MSDOS__) || defined(__DOS__)
#include <direct.h>
#include <dos.h>
#include <fcntl.h>
#include <io.h>
#include <signal.h>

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

/* DOS has no links: one file has one full name, in either case; its
   identity is two hashes of it and its length */
int
identify(const char *name, struct fileid *id)
{
	static char full[144];
	unsigned long a = 2166136261UL;
	unsigned long b = 5381;
	unsigned attributes;
	std::size_t i;

	if (_fullpath(full, name, sizeof full) == NULL)
		return Nothing;
	/* DOS takes a folder's name without its last backslash, and gives
	   a drive's root no attributes */
	i = std::strlen(full);
	while (i > 3 && (full[i - 1] == '\\' || full[i - 1] == '/'))
		full[--i] = '\0';
	if (i == 3 && full[1] == ':')
		attributes = _A_SUBDIR;
	else if (_dos_getfileattr(full, &attributes) != 0)
		return Nothing;
	for (i = 0; full[i] != '\0'; i++) {
		unsigned c = (unsigned char)full[i];

		if (c >= 'a' && c <= 'z')
			c -= 'a' - 'A';
		a = ((a ^ c) * 16777619UL) & 0xFFFFFFFFUL;
		b = (b * 33 + c) & 0xFFFFFFFFUL;
	}
	id->w[0] = a;
	id->w[1] = b;
	id->w[2] = (unsigned long)i;
	id->w[3] = 0;
	return (attributes & _A_SUBDIR) != 0 ? Afolder : Afile;
}

int
identify_stdin(struct fileid *id)
{
	(void)id;
	return 0;
}

int
make_folder(const char *name)
{
	struct fileid id;

	return mkdir(name) == 0 || identify(name, &id) == Afolder;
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

/* Ctrl+C and Ctrl+Break: the result on its way removed, then the run
   ends as it would have */
static const char *volatile doomed_name;

static void
on_signal(int sig)
{
	const char *name = doomed_name;

	if (name != NULL)
		std::remove(name);
	signal(sig, SIG_DFL);
	raise(sig);
}

void
batch_signals()
{
	signal(SIGINT, on_signal);
	signal(SIGBREAK, on_signal);
}

void
doomed(const char *name)
{
	doomed_name = name;
}

#else
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#if !defined(__wasi__)
#include <signal.h>
#endif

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

/* a number of the system's, of 64 bits or fewer, as two of 32 */
#define HALVES(w, x)                                                           \
	((w)[0] = (unsigned long)((x)&0xFFFFFFFFUL),                           \
	 (w)[1] = (unsigned long)(((x) >> 16) >> 16))

/* a file's device and inode, which no other file has at the same time */
static int
by_stat(const struct stat *st, struct fileid *id)
{
	HALVES(id->w, st->st_dev);
	HALVES(id->w + 2, st->st_ino);
	return S_ISDIR(st->st_mode) ? Afolder : Afile;
}

int
identify(const char *name, struct fileid *id)
{
	struct stat st;

	return stat(name, &st) == 0 ? by_stat(&st, id) : Nothing;
}

int
identify_stdin(struct fileid *id)
{
	struct stat st;

	return fstat(STDIN_FILENO, &st) == 0 && by_stat(&st, id) != Nothing;
}

int
make_folder(const char *name)
{
	struct fileid id;
	int e;

	if (mkdir(name, 0777) == 0)
		return 1;
	e = errno;
	if (identify(name, &id) == Afolder)
		return 1;
	errno = e;
	return 0;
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

#if defined(__wasi__)
/* WASI has no signals: its host ends a program as it will */
void
batch_signals()
{
}

void
doomed(const char *name)
{
	(void)name;
}
#else
/* The result on its way, whose name is made before it is created and
   kept as it is until it is in place: all a handler may do is unlink it
   and end the run by the signal's default action, as it would have. */
static const char *volatile doomed_name;

extern "C" void
on_signal(int sig)
{
	struct sigaction act;
	const char *name = doomed_name;

	if (name != NULL)
		(void)unlink(name);
	act.sa_handler = SIG_DFL;
	act.sa_flags = 0;
	sigemptyset(&act.sa_mask);
	sigaction(sig, &act, NULL);
	/* blocked until the handler returns, and then the end */
	raise(sig);
}

void
batch_signals()
{
	static const int ends[] = {SIGINT, SIGTERM, SIGHUP};
	struct sigaction act;
	struct sigaction was;
	std::size_t i;

	act.sa_handler = SIG_IGN;
	act.sa_flags = 0;
	sigemptyset(&act.sa_mask);
	sigaction(SIGPIPE, &act, NULL);
	act.sa_handler = on_signal;
	for (i = 0; i < sizeof ends / sizeof ends[0]; i++)
		sigaddset(&act.sa_mask, ends[i]);
	for (i = 0; i < sizeof ends / sizeof ends[0]; i++) {
		/* a signal ignored, as nohup leaves SIGHUP, stays ignored */
		if (sigaction(ends[i], NULL, &was) == 0 &&
		    was.sa_handler != SIG_IGN)
			sigaction(ends[i], &act, NULL);
	}
}

void
doomed(const char *name)
{
	doomed_name = name;
}
#endif
#endif

#if !defined(_WIN32)
/* a folder's names, on DOS by Open Watcom's <direct.h> as by POSIX's
   <dirent.h> */
static DIR *folder;

int
list_open(const char *dir)
{
	folder = opendir(dir);
	return folder != NULL;
}

const char *
list_next()
{
	struct dirent *e = readdir(folder);

	return e != NULL ? e->d_name : NULL;
}

void
list_close()
{
	if (folder != NULL)
		closedir(folder);
	folder = NULL;
}
#endif
